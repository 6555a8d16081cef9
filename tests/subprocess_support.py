"""What a snippet run in a fresh interpreter printed last, as JSON, and code such snippets share."""

from __future__ import annotations

import json
from typing import Any


# Snippet code: `depth()` measures how deep plain Python recursion goes from where it is
# called, so that a snippet can tell whether native entries left the recursion count as
# they found it.
DEPTH = """
def depth():
    reached = 0
    def down():
        nonlocal reached
        reached += 1
        down()
    try:
        down()
    except RecursionError:
        return reached
"""


def run_json(run_python, code: str) -> Any:
    """Run ``code`` with the ``run_python`` fixture; it must succeed and end with a JSON line."""
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])
