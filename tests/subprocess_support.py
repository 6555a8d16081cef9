"""What a snippet run in a fresh interpreter printed last, as JSON."""

from __future__ import annotations

import json
from typing import Any


def run_json(run_python, code: str) -> Any:
    """Run ``code`` with the ``run_python`` fixture; it must succeed and end with a JSON line."""
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.strip().splitlines()[-1])
