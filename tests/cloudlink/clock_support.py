"""A stand-in for the `time` module, so that waits and intervals cost no real time."""

from __future__ import annotations


class FakeClock:
    """`time()` reads the clock, `sleep(s)` moves it on and records the wait."""

    def __init__(self, start: float = 1_000_000.0) -> None:
        self.now = start
        self.sleeps: list[float] = []

    def time(self) -> float:
        return self.now

    def sleep(self, seconds: float) -> None:
        self.sleeps.append(seconds)
        self.now += seconds

    def advance(self, seconds: float) -> None:
        self.now += seconds
