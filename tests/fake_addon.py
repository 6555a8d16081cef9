"""Loopback stand-ins for the platform's temporary storage and its Word add-on.

Both install handler routes on a running ``FakePlatform``, so every request of
a render (temporary-file requests, uploads, the add-on job, the downloads) is
recorded by that one platform, in order::

    storage = TemporaryStorage(platform)
    addon = WordAddon(platform)

``TemporaryStorage`` answers POST "storage/temporary_file/" with a fresh upload
URL, its form fields and a download URL; an upload is a multipart POST that
must carry those fields and a file part, and the download URL then serves the
file. ``WordAddon`` runs jobs of "addons/fillwordfile/v3/jobs/" as the add-on
service does: on a thread of its own it downloads the job document, fills the
template with docxtpl and uploads the result as a form to the result location;
the client polls "addons/fillwordfile/v3/jobs/<id>/" until the job is done.
"""

from __future__ import annotations

import base64
import email.parser
import email.policy
import io
import itertools
import threading
from typing import Any

import requests
from fake_platform import Answer, FakePlatform, RecordedRequest

ADDON_JOBS = "addons/fillwordfile/v3/jobs/"


def parse_form(request: RecordedRequest) -> tuple[dict[str, str], dict[str, bytes]]:
    """The text fields and the file parts (by field name) of a multipart POST."""
    head = f"Content-Type: {request.headers['Content-Type']}\r\n\r\n".encode("latin-1")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + request.body)
    if not message.is_multipart():
        raise ValueError("not a multipart body")
    fields: dict[str, str] = {}
    files: dict[str, bytes] = {}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        payload = part.get_payload(decode=True)
        if part.get_filename() is not None:
            files[name] = payload
        else:
            fields[name] = payload.decode("utf-8")
    return fields, files


class TemporaryStorage:
    """Temporary files: one upload and one download location per request."""

    def __init__(self, platform: FakePlatform) -> None:
        self._platform = platform
        self._keys = itertools.count(1)
        self._lock = threading.Lock()
        #: Stored content by key, as uploaded.
        self.files: dict[str, bytes] = {}
        #: The body of each POST "storage/temporary_file/", in order.
        self.requests: list[Any] = []
        platform.route_handler("POST", "storage/temporary_file/", self._new_location)

    def _new_location(self, request: RecordedRequest) -> Answer:
        key = f"t{next(self._keys)}"
        with self._lock:
            self.requests.append(request.json())
        fields = {"key": key, "policy": f"policy-of-{key}"}
        upload, download = f"/uploads/{key}/", f"/downloads/{key}/"
        self._platform.route_handler("POST", upload, lambda r: self._receive(key, fields, r), absolute=True)
        self._platform.route_handler("GET", download, lambda r: self._serve(key), absolute=True)
        base = self._platform.base_url.rstrip("/")
        return Answer(
            json={
                "temporary_upload_url": base + upload,
                "temporary_upload_kwargs": {"data": fields},
                "temporary_download_url": base + download,
            }
        )

    def _receive(self, key: str, expected: dict[str, str], request: RecordedRequest) -> Answer:
        try:
            fields, files = parse_form(request)
        except (KeyError, ValueError):
            return Answer(status=400, body="expected a multipart form")
        if fields != expected or list(files) != ["file"]:
            return Answer(status=403, body="form fields do not match this upload")
        with self._lock:
            self.files[key] = files["file"]
        return Answer(status=204)

    def _serve(self, key: str) -> Answer:
        with self._lock:
            content = self.files.get(key)
        return Answer(status=404) if content is None else Answer(body=content)


def _template_context(template: Any, tags: dict[str, Any]) -> dict[str, Any]:
    """The docxtpl context of a tag map; "a.b" becomes the member b of a."""
    from docx.shared import Pt
    from docxtpl import InlineImage

    context: dict[str, Any] = {}
    for identifier, placement in tags.items():
        value = placement["value"]
        if placement.get("type") == "image":
            width, height = placement["width"], placement["height"]
            value = InlineImage(
                template,
                io.BytesIO(base64.b64decode(value)),
                width=None if width is None else Pt(width),
                height=None if height is None else Pt(height),
            )
        *parents, name = identifier.split(".")
        target = context
        for parent in parents:
            target = target.setdefault(parent, {})
        target[name] = value
    return context


class WordAddon:
    """The template-filling add-on: submit, poll, result."""

    def __init__(self, platform: FakePlatform) -> None:
        self._platform = platform
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._jobs: dict[str, dict[str, Any]] = {}
        self._threads: list[threading.Thread] = []
        platform.route_handler("POST", ADDON_JOBS, self._submit)

    def _submit(self, request: RecordedRequest) -> Answer:
        job_id = f"job-{next(self._ids)}"
        body = request.json()
        with self._lock:
            self._jobs[job_id] = {"id": job_id, "status": "queued"}
        self._platform.route_handler("GET", f"{ADDON_JOBS}{job_id}/", lambda r: self._record(job_id))
        worker = threading.Thread(target=self._run, args=(job_id, body), daemon=True)
        self._threads.append(worker)
        worker.start()
        return Answer(status=201, json=self._record(job_id).json)

    def _record(self, job_id: str) -> Answer:
        with self._lock:
            return Answer(json=dict(self._jobs[job_id]))

    def _finish(self, job_id: str, **record: Any) -> None:
        with self._lock:
            self._jobs[job_id].update(record)

    def _run(self, job_id: str, body: dict[str, Any]) -> None:
        from docxtpl import DocxTemplate
        from jinja2 import TemplateSyntaxError

        self._finish(job_id, status="running")
        try:
            document = requests.get(body["download_url"], timeout=10)
            document.raise_for_status()
            job = document.json()
            template = DocxTemplate(io.BytesIO(base64.b64decode(job["file_content"])))
            try:
                template.render(_template_context(template, job["tags"]))
            except TemplateSyntaxError as exc:
                self._finish(job_id, status="failed", error={"type": "TemplateSyntaxError", "message": str(exc)})
                return
            filled = io.BytesIO()
            template.save(filled)
            upload = requests.post(
                body["result_upload_url"],
                data=body["result_upload_kwargs"],
                files={"file": ("result.docx", filled.getvalue())},
                timeout=10,
            )
            upload.raise_for_status()
        except Exception as exc:  # reported to the client, as the service would
            self._finish(job_id, status="failed", error={"type": type(exc).__name__, "message": str(exc)})
            return
        self._finish(job_id, status="success")

    def join(self, timeout: float = 10) -> None:
        """Wait for every job thread started so far."""
        for worker in list(self._threads):
            worker.join(timeout)
