"""The README's Python examples run as written, against the loopback platform, add-on,
vendor and worker: each ```python block in a fresh namespace, in a directory holding
the files it opens. A `print(...)  # text` line must print that text."""

from __future__ import annotations

import io
import pathlib
import re

import pytest
from external.word.word_support import docx_template, png
from fake_addon import TemporaryStorage, WordAddon
from fake_vendor import FakeVendor, vendor_addresses, version_record

import zervan.core
from zervan.external import external_program

README = pathlib.Path(__file__).resolve().parent.parent / "README.md"
BLOCKS = re.findall(r"^```python\n(.*?)^```$", README.read_text(encoding="utf-8"), re.M | re.S)
PRINTED = re.compile(r"^\s*print\(.*\)\s+# (.+)$", re.M)

ACCESS_TOKEN = "vendor-token-1"
MODEL = b"\x00drafta model"


def entity(id_, name):
    return {"id": id_, "name": name, "entity_type": 3, "entity_type_name": "Beam",
            "properties": {"length": 5.0}, "param_types": {}}


WORKSPACE = {"id": 7, "name": "Bridges", "description": "", "visibility": "INTERNAL", "created_at": "2024-01-01",
             "updated_at": "2024-01-02", "is_archived": False, "app": None, "app_version": None, "labels": []}


@pytest.fixture
def stand_ins(worker, tmp_path, monkeypatch):
    """The platform (client routes, temporary storage, Word add-on, workers), the
    vendor, and the files the examples open, in the current directory."""
    platform = worker.platform
    platform.route("GET", "users/current/", json={
        "id": 1, "first_name": "Ada", "last_name": "Lovelace", "email": "ada@example.com", "job_title": "Engineer"})
    platform.route("GET", "workspaces/7/entities/42/", json=entity(42, "Beam 1"))
    platform.route("GET", "workspaces/7/entities/42/parent/", json=entity(41, "Span 1"))
    platform.route("GET", "workspaces/", json={"count": 1, "results": [WORKSPACE]})
    platform.route("GET", "workspaces/7/entities/", json={"count": 1, "results": [entity(41, "Span 1")]})
    platform.route("POST", "integrations/oauth2/drafta-integration/rotate_access_token/",
                   json={"access_token": ACCESS_TOKEN})

    TemporaryStorage(platform)
    addon = WordAddon(platform)
    monkeypatch.setattr(zervan.core, "_ADDON_POLL_INTERVAL", 0.01)

    outputs = {"quaywall": {".shd": b"design", ".err": b""}, "python": {"results.txt": b"max moment 12.5"}}
    worker.run = lambda job: outputs[job["program"]]
    monkeypatch.setattr(external_program, "time", worker.clock)

    with FakeVendor() as vendor:
        for owner, name, address in vendor_addresses(vendor.root):
            monkeypatch.setattr(owner, name, address)
        vendor.hubs({"id": "h1", "attributes": {"region": "EMEA"}})
        vendor.project("h1", "p1")
        vendor.item_tip("p1", "item1", data=version_record("urn:version:1", vendor.stored_object("b1", "o1", MODEL)))

        files = {"template.docx": docx_template("Dear {{ name }},", "{{ logo }}"), "logo.png": png(),
                 "wall.shi": b"[QUAYWALL INPUT]", "model.fmx": b"\x00model"}
        for name, content in files.items():
            (tmp_path / name).write_bytes(content)
        monkeypatch.chdir(tmp_path)
        yield platform, vendor
        addon.join()


def test_the_readme_has_an_example_of_each_module():
    for module in ("zervan.cloudlink", "zervan.external.word", "zervan.external.drafta",
                   "zervan.external.sap2000.enums", "zervan.external.quaywall", "zervan.external.framix.framix"):
        assert any(f"from {module} import" in block for block in BLOCKS), module


@pytest.mark.parametrize("block", BLOCKS, ids=[f"block{i}" for i in range(len(BLOCKS))])
def test_a_readme_example_runs(stand_ins, capsys, block):
    exec(compile(block, str(README), "exec"), {"__name__": "__readme__"})
    printed = capsys.readouterr().out
    for expected in PRINTED.findall(block):
        assert expected in printed


def test_the_examples_talk_to_the_stand_ins(stand_ins, tmp_path):
    platform, vendor = stand_ins
    for block in BLOCKS:
        exec(compile(block, str(README), "exec"), {"__name__": "__readme__"})

    import docx

    filled = docx.Document(io.BytesIO((tmp_path / "filled.docx").read_bytes()))
    assert filled.paragraphs[0].text == "Dear Ada,"
    paths = {request.path for request in platform.requests}
    assert {"users/current/", "workspaces/7/entities/42/parent/", "workspaces/7/entities/",
            "integrations/oauth2/drafta-integration/rotate_access_token/", "external/jobs/",
            "external/sessions/"} <= paths
    assert "/store/b1/o1" in {request.path for request in vendor.requests}
