"""Calls of a CSI program's API (OAPI) through a worker session.

``connection.SapModel.File.NewBlank()`` sends the call ``["SapModel", "File",
"NewBlank"]`` with its positional arguments to the program and returns the
program's answer as it came: the status code, or the list of the output
parameters followed by the status, as the comtypes COM bridge returns them.
"""

from __future__ import annotations

from types import TracebackType
from typing import TYPE_CHECKING, Any, Self

if TYPE_CHECKING:
    from ._worker import _WorkerSession


class _CSIConnection:
    """A live OAPI session; a context manager that opens and ends ``session``."""

    def __init__(self, session: _WorkerSession) -> None:
        self._session = session

    def __enter__(self) -> Self:
        self._session.open()
        return self

    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc_value: BaseException | None,
        traceback: TracebackType | None,
    ) -> None:
        self._session.close()

    def __getattr__(self, name: str) -> _OAPIMember:
        if name.startswith("_"):
            raise AttributeError(name)
        return _OAPIMember(self._session, (name,))


class _OAPIMember:
    """A member of the program's API, reached by attribute; calling it calls the program."""

    def __init__(self, session: _WorkerSession, path: tuple[str, ...]) -> None:
        self._session = session
        self._path = path

    def __getattr__(self, name: str) -> _OAPIMember:
        if name.startswith("_"):
            raise AttributeError(name)
        return _OAPIMember(self._session, self._path + (name,))

    def __call__(self, *args: Any) -> Any:
        return self._session.call(self._path, args)

    def __repr__(self) -> str:
        return f"<OAPI {'.'.join(self._path)}>"
