"""A loopback server that answers every method and path, for fuzzing the modules.

``AnyAnswerServer`` is a ``FakePlatform`` without routes: each request takes the
next answer of ``script`` (drawn by a test), and once the script is used up every
request gets ``finished(method)``: a JSON record shaped so that each polling or
paging loop of the modules ends (a finished job, an empty last page, an empty
cursor) and every address in it points back at this server, so nothing leaves
the machine.
"""

from __future__ import annotations

import threading
from typing import Any

from fake_platform import Answer, FakePlatform, RecordedRequest

__all__ = ["AnyAnswerServer"]


class AnyAnswerServer(FakePlatform):
    """Answers anything: the scripted answers first, then a finished record."""

    def __init__(self) -> None:
        super().__init__()
        self._script_lock = threading.Lock()
        self._script: list[Answer] = []

    def set_script(self, answers: list[Answer]) -> None:
        """Answer the next requests with ``answers`` in turn, forgetting any left over."""
        with self._script_lock:
            self._script = list(answers)

    def finished_record(self) -> dict[str, Any]:
        root = self.base_url
        empty_page = {"results": [], "pagination": {"cursor": None}}
        return {
            "id": 1,
            "status": "success",
            "result": {"files": {}},
            "results": [],
            "count": 0,
            "next": None,
            "data": {"hubs": empty_page, "elementGroupsByHub": empty_page},
            "url": root + "any/download",
            "temporary_upload_url": root + "any/upload",
            "temporary_upload_kwargs": {"data": {}},
            "temporary_download_url": root + "any/download",
        }

    def finished(self, method: str) -> Answer:
        return Answer(status=201 if method.upper() == "POST" else 200, json=self.finished_record())

    def _dispatch(self, method: str, full_path: str, recorded: RecordedRequest) -> Answer:
        with self._lock:
            self._requests.append(recorded)
            # Only the last few requests matter to a failing example.
            del self._requests[:-50]
        with self._script_lock:
            if self._script:
                return self._script.pop(0)
        return self.finished(method)
