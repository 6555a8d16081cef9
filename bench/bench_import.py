"""Benchmark of import time: each extension module of zervan in a fresh interpreter.

Run from the repository root with the package installed:

    python3 bench/bench_import.py
    python3 bench/bench_import.py --against DIR   # also the same modules installed in DIR

Every figure is the median wall time of one import statement in a new interpreter
(the interpreter's own start-up is not counted), in milliseconds; the kinds of import
alternate run by run so that drift of the machine hits all alike.  Two figures per
module:

- ``first load``: the whole statement, with everything the module imports in turn,
  against the baseline ``import requests, munch`` measured the same way;
- ``alone``: the module's own load, with every module it imports in turn (found by
  importing it once in another interpreter) imported before the clock starts: the
  library loaded and its top level run.

With ``--against DIR`` (another build installed with ``pip install --target DIR``,
for example one linked another way), every module is also imported from DIR (put
first on ``PYTHONPATH``) in the same alternating runs, and the table adds its
figures and the ratios installed / DIR.  Nothing here asserts on timings.
"""

from __future__ import annotations

import argparse
import json
import os
import platform as _host
import statistics
import subprocess
import sys

import zervan

RUNS = 21

BASELINE = "requests, munch"
MODULES = [
    "zervan.cloudlink",
    "zervan.external.drafta",
    "zervan.external.framix.framix",
    "zervan.external.quaywall",
    "zervan.external.sap2000.enums",
    "zervan.external.word",
]

# Imports the given modules (those that import by name) before the clock starts, then
# times the import statement and prints milliseconds.
TIMER = """import importlib, time
for name in {before!r}:
    try:
        importlib.import_module(name)
    except ImportError:
        pass
start = time.perf_counter()
import {names}
print((time.perf_counter() - start) * 1e3)
"""

# Prints where the module loads from and the modules its import added, in order.
LOADS = """import sys
before = set(sys.modules)
import {name} as module
loaded = [n for n in sys.modules if n not in before and n != {name!r}]
import json
print(json.dumps([module.__file__, loaded]))
"""


def run(code: str, path: str | None) -> str:
    env = None if path is None else dict(os.environ, PYTHONPATH=path)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                          env=env).stdout


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--against", metavar="DIR", help="another install of the package to time beside this one")
    against = parser.parse_args().against
    print(f"zervan {zervan.__version__}, Python {_host.python_version()} ({_host.python_implementation()}), "
          f"{_host.machine()} {_host.system()}")
    paths: list[str | None] = [None]
    if against is not None:
        against = os.path.abspath(against)
        paths.append(against)

    # (names, before the clock, path) of each kind of import
    kinds = [(BASELINE, (), None)]
    for path in paths:
        for module in MODULES:
            origin, loaded = json.loads(run(LOADS.format(name=module), path))
            if path is not None and not origin.startswith(path + os.sep):
                sys.exit(f"{module} does not load from {path}")
            kinds += [(module, (), path), (module, tuple(loaded), path)]
    samples: dict[tuple, list[float]] = {kind: [] for kind in kinds}
    for kind in kinds:  # one untimed run each: file system caches warm for all
        run(TIMER.format(names=kind[0], before=kind[1]), kind[2])
    for _ in range(RUNS):
        for kind in kinds:
            samples[kind].append(float(run(TIMER.format(names=kind[0], before=kind[1]), kind[2])))
    medians = {kind: statistics.median(values) for kind, values in samples.items()}
    baseline = medians[kinds[0]]

    def figures(module: str, path: str | None) -> tuple[float, float]:
        first, alone = (medians[kind] for kind in kinds if kind[0] == module and kind[2] == path)
        return first, alone

    print(f"{RUNS} fresh interpreters per import, after one warm-up each; milliseconds")
    print()
    header = f"{'import':<30} {'first load':>10} {'baseline':>9} {'ratio':>6} {'alone':>6}"
    if against is not None:
        header += f" | {'DIR first':>9} {'/ DIR':>6} {'DIR alone':>9} {'/ DIR':>6}"
    print(header)
    print("-" * len(header))
    for module in MODULES:
        first, alone = figures(module, None)
        line = f"{module:<30} {first:>10.2f} {baseline:>9.2f} {first / baseline:>6.2f} {alone:>6.2f}"
        if against is not None:
            other_first, other_alone = figures(module, against)
            line += (f" | {other_first:>9.2f} {first / other_first:>6.2f} {other_alone:>9.2f}"
                     f" {alone / other_alone:>6.2f}")
        print(line)
    print()
    print(f"baseline: import {BASELINE}; ratio = first load / baseline (above 1: slower than the baseline)")
    print("alone: the module's own load, with the modules it imports in turn imported before the clock")
    if against is not None:
        print(f"DIR: the same imports from {against}; / DIR = installed / DIR (below 1: the installed build "
              "loads faster)")


if __name__ == "__main__":
    main()
