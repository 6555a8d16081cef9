"""Python scripts for an analysis program, run as jobs on workers.

A script job is an ``external_program`` job of program "python", version 1,
whose content is ``{"integration": <program tag or null>, "script": <Base64 or
null>, "script_key": <text or null>, "files": [{"name": ..., "body": <Base64>}],
"output_filenames": [...]}``; its output files come back keyed by file name.
"""

from __future__ import annotations

from io import BytesIO
from typing import Literal, Optional, Sequence, overload

from ..core import File
from .external_program import ExternalProgram, _JobContent, _b64, _get_file_body, _read_bytes


class PythonAnalysis(ExternalProgram):
    """A Python script run on a worker by the program that ``_integration`` names.

    Give either ``script`` (a ``File`` or ``BytesIO`` sent to the worker) or
    ``script_key`` (a script named in the worker's configuration file). ``files``
    are pairs of file name and file placed beside the script; ``output_filenames``
    are the files fetched back after the run.
    """

    _integration: Optional[str] = None

    def __init__(
        self,
        script: File | BytesIO | None = None,
        files: Sequence[tuple[str, File | BytesIO]] | None = None,
        output_filenames: list[str] | tuple[str, ...] | None = None,
        *,
        script_key: str | None = None,
    ) -> None:
        if (script is None) == (script_key is None):
            raise ValueError("Give either `script` or `script_key`")
        super().__init__("python", version=1)
        self.script = script
        self.script_key = script_key
        self.files: list[tuple[str, File | BytesIO]] = list(files or [])
        self.output_filenames: list[str] = list(output_filenames or [])

    def _generate_job_content(self) -> _JobContent:
        return _JobContent(
            integration=self._integration,
            script=None if self.script is None else _b64(_read_bytes(self.script)),
            script_key=self.script_key,
            files=[{"name": name, "body": _b64(_read_bytes(file))} for name, file in self.files],
            output_filenames=self.output_filenames,
        )

    @overload
    def get_output_file(self, filename: str, *, as_file: Literal[False] = False) -> BytesIO | None: ...

    @overload
    def get_output_file(self, filename: str, *, as_file: Literal[True]) -> File | None: ...

    @overload
    def get_output_file(self, filename: str, *, as_file: bool = False) -> BytesIO | File | None: ...

    def get_output_file(self, filename: str, *, as_file: bool = False) -> BytesIO | File | None:
        """The output file ``filename`` as a ``BytesIO`` (or a ``File``); None when missing."""
        body = _get_file_body(self._get_result_content(), filename)
        if body is not None and as_file:
            return File.from_data(body.getvalue())
        return body
