"""Benchmark of import time: each extension module of zervan in a fresh interpreter.

Run from the repository root with the package installed:

    python3 bench/bench_import.py

Every figure is the median wall time of one import statement in a new interpreter
(the interpreter's own start-up is not counted), against the baseline
``import requests, munch`` measured in the same run; the kinds of import alternate
run by run so that drift of the machine hits all alike.  Milliseconds.
Nothing here asserts on timings.
"""

from __future__ import annotations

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

# Times the import alone, in the fresh interpreter, and prints milliseconds.
TIMER = "import time; start = time.perf_counter(); import {names}; print((time.perf_counter() - start) * 1e3)"


def import_ms(names: str) -> float:
    out = subprocess.run([sys.executable, "-c", TIMER.format(names=names)], capture_output=True, text=True,
                         check=True)
    return float(out.stdout)


def main() -> None:
    print(f"zervan {zervan.__version__}, Python {_host.python_version()} ({_host.python_implementation()}), "
          f"{_host.machine()} {_host.system()}")
    kinds = [BASELINE] + MODULES
    samples: dict[str, list[float]] = {kind: [] for kind in kinds}
    for kind in kinds:  # one untimed run each: file system caches warm for all
        import_ms(kind)
    for _ in range(RUNS):
        for kind in kinds:
            samples[kind].append(import_ms(kind))
    baseline = statistics.median(samples[BASELINE])
    print(f"{RUNS} fresh interpreters per import, after one warm-up each")
    print()
    print(f"{'import':<30} {'median':>10} {'baseline':>10} {'ratio':>7}")
    print("-" * 60)
    for kind in MODULES:
        median = statistics.median(samples[kind])
        print(f"{kind:<30} {median:>10.2f} {baseline:>10.2f} {median / baseline:>7.2f}")
    print()
    print(f"baseline: import {BASELINE}, median (ms)")
    print("ratio = median / baseline (above 1: the import is slower than the baseline)")


if __name__ == "__main__":
    main()
