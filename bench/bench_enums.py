"""Benchmark of loading ``zervan.external.sap2000.enums`` against the same classes
written as class statements.

Run from the repository root with the package installed:

    python3 bench/bench_enums.py

The twin is written at run time from the installed module's own classes: for each
name of ``__all__`` one ``class <name>(IntEnum):`` statement with the class's
docstring and its members (aliases included) in definition order.  It sits in
packages like the module's, ``zervan_twin.external.sap2000.enums``, whose
``__init__.py`` files are copies of the installed ones; everything is compiled once
to cached bytecode in a temporary directory, and the run checks in a fresh
interpreter that the twin has the same classes, members, values, docstrings and
class namespaces as the module.

Each figure is the wall time of one import statement in a fresh interpreter (the
interpreter's start-up is not counted); the module's import and the twin's alternate
run by run so that drift of the machine hits both alike.  Two rows:

- ``module alone``: ``enum`` and the parent packages imported before the clock
  starts, so the row times loading the library or the bytecode and making the
  classes;
- ``first load``: the whole statement in a fresh interpreter, ``enum`` and the
  parent packages included.

Milliseconds, median and best; ratio = module / twin (above 1: the module is
slower).  Nothing here asserts on timings.
"""

from __future__ import annotations

import importlib.util
import os
import platform as _host
import py_compile
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

import zervan
import zervan.external.sap2000.enums as enums

RUNS = 41
MODULE = "zervan.external.sap2000.enums"
TWIN_PACKAGE = "zervan_twin"
TWIN = TWIN_PACKAGE + ".external.sap2000.enums"

# Imports run before the clock starts, then the import that is timed; prints milliseconds.
TIMER = ("import sys, time; sys.path.insert(0, {path!r}); {before}\n"
         "start = time.perf_counter(); import {name}; print((time.perf_counter() - start) * 1e3)")


def classes_of(module) -> list[tuple[str, str, list[tuple[str, int]]]]:
    """(name, docstring, [(member name, value), ...]) of every class, in ``__all__`` order."""
    table = []
    for name in module.__all__:
        cls = getattr(module, name)
        table.append((name, cls.__doc__, [(key, member.value) for key, member in cls.__members__.items()]))
    return table


def twin_source(module) -> str:
    lines = [f"{module.__doc__!r}", "", "from enum import IntEnum", "", f"__all__ = {list(module.__all__)!r}", ""]
    for name, doc, members in classes_of(module):
        lines += ["", f"class {name}(IntEnum):", f"    {doc!r}", ""]
        lines += [f"    {key} = {value!r}" for key, value in members]
        lines.append("")
    return "\n".join(lines)


def write_twin(directory: str) -> None:
    """The twin module, in packages named like the module's (``zervan_twin.external.sap2000``)
    and holding the same sources, all compiled to cached bytecode."""
    import zervan.external
    import zervan.external.sap2000

    package = os.path.join(directory, TWIN_PACKAGE)
    sources = {}
    for parent in (zervan, zervan.external, zervan.external.sap2000):
        path = os.path.join(package, *parent.__name__.split(".")[1:], "__init__.py")
        sources[path] = Path(parent.__file__).read_text(encoding="utf-8")
    sources[os.path.join(package, "external", "sap2000", "enums.py")] = twin_source(enums)
    for path, text in sources.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        Path(path).write_text(text, encoding="utf-8")
        py_compile.compile(path, cfile=importlib.util.cache_from_source(path), doraise=True)


def check_twin(directory: str) -> None:
    code = (f"import sys; sys.path[:0] = [{directory!r}, sys.argv[1]]\n"
            f"import {TWIN} as twin, {MODULE} as module\n"
            "from bench_enums import classes_of\n"
            "assert twin.__all__ == module.__all__\n"
            "assert classes_of(twin) == classes_of(module), 'the twin differs from the module'\n"
            "for name in module.__all__:\n"
            "    assert list(vars(getattr(twin, name))) == list(vars(getattr(module, name))), name\n")
    subprocess.run([sys.executable, "-c", code, os.path.dirname(os.path.abspath(__file__))], check=True)


def import_ms(directory: str, before: str, name: str) -> float:
    code = TIMER.format(path=directory, before=before, name=name)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return float(out.stdout)


def main() -> None:
    print(f"zervan {zervan.__version__}, Python {_host.python_version()} ({_host.python_implementation()}), "
          f"{_host.machine()} {_host.system()}")
    members = sum(len(rows) for _, _, rows in classes_of(enums))
    with tempfile.TemporaryDirectory() as directory:
        write_twin(directory)
        check_twin(directory)
        print(f"twin: {len(enums.__all__)} classes, {members} members, written from {Path(enums.__file__).name}"
              " and loaded from cached bytecode; it matches the module")
        kinds = {
            ("module alone", "module"): ("import enum, zervan.external.sap2000", MODULE),
            ("module alone", "twin"): (f"import enum, {TWIN_PACKAGE}.external.sap2000", TWIN),
            ("first load", "module"): ("", MODULE),
            ("first load", "twin"): ("", TWIN),
        }
        samples: dict[tuple[str, str], list[float]] = {kind: [] for kind in kinds}
        for kind, (before, name) in kinds.items():  # one untimed run each: file system caches warm for all
            import_ms(directory, before, name)
        for _ in range(RUNS):
            for kind, (before, name) in kinds.items():
                samples[kind].append(import_ms(directory, before, name))
    print(f"{RUNS} fresh interpreters per import, after one warm-up each; milliseconds")
    print()
    print(f"{'row':<14} {'module':>8} {'twin':>8} {'ratio':>7}   {'module best':>11} {'twin best':>10} {'ratio':>7}")
    print("-" * 72)
    for row in ("module alone", "first load"):
        module, twin = samples[(row, "module")], samples[(row, "twin")]
        median_m, median_t = statistics.median(module), statistics.median(twin)
        print(f"{row:<14} {median_m:>8.2f} {median_t:>8.2f} {median_m / median_t:>7.2f}   "
              f"{min(module):>11.2f} {min(twin):>10.2f} {min(module) / min(twin):>7.2f}")
    print()
    print("module: median (and best) of `import zervan.external.sap2000.enums`; twin: of `import "
          f"{TWIN}`")
    print("ratio = module / twin (above 1: the module is slower than the class statements)")


if __name__ == "__main__":
    main()
