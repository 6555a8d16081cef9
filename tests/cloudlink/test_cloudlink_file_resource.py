"""Stored files: the lazy FileResource handle and the _FileResource record."""

import gc
import inspect
import logging
import typing

import pytest

import zervan.cloudlink as cl
from zervan.core import File

TOKEN = "Bearer s3cret-file-token"


class FakeClient:
    """Records the calls a file resource makes; hands out Files for `download_url` (or held data)."""

    def __init__(self, download_url=None, filename="plan.pdf"):
        self.download_url = download_url
        self.filename = filename
        self.calls = []

    def _get_file_by_source_id(self, *args, **kwargs):
        self.calls.append(("_get_file_by_source_id", args, kwargs))
        if self.download_url is None:
            return File.from_data(b"stored")
        return File.from_url(self.download_url, headers={"Authorization": TOKEN})

    def _get_file_resource(self, *args, **kwargs):
        self.calls.append(("_get_file_resource", args, kwargs))
        return cl._FileResource(source_id=kwargs["source_id"], scope="workspace", entity_id=None,
                                filename=self.filename)


class TemporaryClients:
    """Stands in for `API`: each call makes a FakeClient and counts it as alive until released."""

    def __init__(self):
        self.made = 0
        self.released = 0
        self.calls = []
        tracker = self

        class Temporary(FakeClient):
            def __init__(self, *args, **kwargs):
                assert (args, kwargs) == ((), {})
                super().__init__()
                self.calls = tracker.calls
                tracker.made += 1

            def __del__(self):
                tracker.released += 1

        self.cls = Temporary


@pytest.fixture
def temporary_clients(monkeypatch):
    clients = TemporaryClients()
    monkeypatch.setattr(cl, "API", clients.cls)
    return clients


@pytest.fixture
def no_temporary_client(monkeypatch):
    def refuse():
        raise AssertionError("API() must not be made when the handle has a client")

    monkeypatch.setattr(cl, "API", refuse)


KEYWORDS = {"workspace_id": 3, "source_id": 7}


# -- reads through the handle's own client ---------------------------------------


def test_construction_asks_nothing_and_stores_the_ids(no_temporary_client):
    client = FakeClient()
    handle = cl.FileResource(3, 7, client)
    assert vars(handle) == {"_api": client, "_workspace_id": 3, "_source_id": 7}
    assert list(vars(handle)) == ["_api", "_workspace_id", "_source_id"]
    assert client.calls == []
    assert vars(cl.FileResource(workspace_id="w", source_id="s")) == {"_api": None, "_workspace_id": "w",
                                                                     "_source_id": "s"}


def test_file_asks_for_a_new_file_at_each_read(no_temporary_client):
    client = FakeClient()
    handle = cl.FileResource(3, 7, api=client)
    first, second = handle.file, handle.file
    assert isinstance(first, File) and isinstance(second, File)
    assert first is not second
    assert client.calls == [("_get_file_by_source_id", (), KEYWORDS)] * 2


def test_filename_reads_the_record_of_the_client(no_temporary_client):
    client = FakeClient(filename="beam.ifc")
    assert cl.FileResource(3, 7, client).filename == "beam.ifc"
    assert client.calls == [("_get_file_resource", (), KEYWORDS)]


def test_reads_go_through_the_members_of_a_subclass(no_temporary_client):
    class Cached(cl.FileResource):
        @property
        def file(self):
            return File.from_data(b"local")

    with Cached(3, 7, FakeClient()).open_binary() as stream:
        assert stream.read() == b"local"


# -- reads without a client ------------------------------------------------------


@pytest.mark.parametrize(
    ("read", "member"),
    [
        pytest.param(lambda h: h.file, "_get_file_by_source_id", id="file"),
        pytest.param(lambda h: h.filename, "_get_file_resource", id="filename"),
        pytest.param(lambda h: h.open(), "_get_file_by_source_id", id="open"),
        pytest.param(lambda h: h.open_binary(), "_get_file_by_source_id", id="open_binary"),
    ],
)
def test_without_a_client_each_read_makes_and_releases_its_own(temporary_clients, read, member):
    handle = cl.FileResource(3, 7)
    for count in (1, 2):
        read(handle)
        gc.collect()
        assert (temporary_clients.made, temporary_clients.released) == (count, count)
    assert temporary_clients.calls == [(member, (), KEYWORDS)] * 2
    assert handle._api is None


@pytest.mark.parametrize(
    ("env", "job_token", "message"),
    [
        pytest.param({}, "job-token", "Environment is not set", id="no-host"),
        pytest.param({"ZERVAN_API_ENDPOINT": "http://127.0.0.1:9/api/"}, None, "Token is not set", id="no-token"),
    ],
)
@pytest.mark.parametrize("read", [lambda h: h.file, lambda h: h.filename, lambda h: h.open_binary()],
                         ids=["file", "filename", "open_binary"])
def test_without_a_client_the_client_errors_pass_unchanged(ctx, monkeypatch, env, job_token, message, read):
    for name in ("ZERVAN_API_ENDPOINT", "API_HOST"):
        monkeypatch.delenv(name, raising=False)
    for name, value in env.items():
        monkeypatch.setenv(name, value)
    monkeypatch.setattr(ctx, "job_token", job_token)
    with pytest.raises(OSError, match=f"^{message}$"):
        read(cl.FileResource(3, 7))


# -- content over HTTP -------------------------------------------------------------


@pytest.fixture
def stored_file(platform):
    platform.route("GET", "workspaces/3/files/7/download/", body="Größe: 12 m\n".encode("utf-8"))
    return cl.FileResource(3, 7, FakeClient(platform.api_url + "workspaces/3/files/7/download/"))


@pytest.mark.parametrize(
    ("open_", "expected"),
    [
        pytest.param(lambda h: h.open(encoding="utf-8"), "Größe: 12 m\n", id="text-utf-8"),
        pytest.param(lambda h: h.open(encoding="latin-1"), "Größe: 12 m\n".encode("utf-8").decode("latin-1"),
                     id="text-latin-1"),
        pytest.param(lambda h: h.open_binary(), "Größe: 12 m\n".encode("utf-8"), id="binary"),
    ],
)
def test_content_is_read_from_the_download_endpoint(platform, stored_file, open_, expected):
    with open_(stored_file) as stream:
        assert stream.read() == expected
    (request,) = platform.requests
    assert (request.method, request.path) == ("GET", "workspaces/3/files/7/download/")
    assert request.headers["Authorization"] == TOKEN


def test_open_passes_the_encoding_as_given(monkeypatch):
    seen = []
    monkeypatch.setattr(File, "open", lambda self, *args, **kwargs: seen.append((args, kwargs)))
    handle = cl.FileResource(3, 7, FakeClient())
    handle.open()
    handle.open(encoding="utf-16")
    handle.open("cp1252")
    assert seen == [((), {"encoding": None}), ((), {"encoding": "utf-16"}), ((), {"encoding": "cp1252"})]


def test_the_authorization_header_shows_nowhere(platform, caplog):
    platform.route("GET", "workspaces/3/files/7/download/", status=404, body="missing")
    handle = cl.FileResource(3, 7, FakeClient(platform.api_url + "workspaces/3/files/7/download/"))
    secret = TOKEN.split()[1]
    file = handle.file
    with caplog.at_level(logging.DEBUG):
        with pytest.raises(Exception) as failure:
            handle.open_binary()
    shown = [repr(handle), str(handle), repr(file), str(file), str(failure.value), repr(failure.value),
             caplog.text]
    assert not [text for text in shown if secret in text]


def test_handles_compare_and_hash_by_identity():
    first, second = cl.FileResource(3, 7), cl.FileResource(3, 7)
    assert first != second and first == first
    assert len({first, second}) == 2
    assert repr(first).startswith("<zervan.cloudlink.FileResource object at ")


# -- the record ------------------------------------------------------------------


def test_record_from_json_reads_three_keys_and_keeps_the_mapping():
    answer = {"scope": "workspace", "entity_id": None, "filename": "plan.pdf", "size": 12}
    record = cl._FileResource._from_json(7, answer)
    assert type(record) is cl._FileResource
    assert vars(record) == {"source_id": 7, "scope": "workspace", "entity_id": None, "filename": "plan.pdf"}
    assert list(vars(record)) == ["source_id", "scope", "entity_id", "filename"]
    assert answer == {"scope": "workspace", "entity_id": None, "filename": "plan.pdf", "size": 12}


def test_record_from_json_builds_the_class_it_is_called_on():
    class Record(cl._FileResource):
        pass

    record = Record._from_json(source_id=1, response_json={"scope": "entity", "entity_id": 4, "filename": "a"})
    assert type(record) is Record and record.entity_id == 4


@pytest.mark.parametrize(
    ("answer", "missing"),
    [
        pytest.param({"entity_id": 1, "filename": "a"}, "scope", id="scope"),
        pytest.param({"filename": "a"}, "scope", id="scope-first"),
        pytest.param({"scope": "entity", "filename": "a"}, "entity_id", id="entity_id"),
        pytest.param({"scope": "entity", "entity_id": 1}, "filename", id="filename"),
    ],
)
def test_record_from_json_names_the_first_missing_key(answer, missing):
    with pytest.raises(KeyError) as failure:
        cl._FileResource._from_json(7, answer)
    assert failure.value.args == (missing,)


@pytest.mark.parametrize(
    ("args", "kwargs", "message"),
    [
        pytest.param((7,), {"scope": "s", "entity_id": None, "filename": "f"}, "positional", id="positional"),
        pytest.param((), {"scope": "s", "entity_id": None, "filename": "f"}, "source_id", id="missing"),
        pytest.param((), {"source_id": 7, "scope": "s", "entity_id": None, "filename": "f", "size": 1}, "size",
                     id="unknown-keyword"),
    ],
)
def test_record_takes_exactly_four_keywords(args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        cl._FileResource(*args, **kwargs)


# -- definitions -------------------------------------------------------------------


def test_members_in_definition_order_and_kinds():
    assert [(name, type(member)) for name, member in vars(cl.FileResource).items()
            if name not in ("__module__", "__doc__", "__dict__", "__weakref__")] == [
        ("__init__", type(cl.FileResource.__init__)),
        ("file", property),
        ("filename", property),
        ("open", type(cl.FileResource.__init__)),
        ("open_binary", type(cl.FileResource.__init__)),
    ]
    assert [(name, type(member)) for name, member in vars(cl._FileResource).items()
            if name not in ("__module__", "__doc__", "__dict__", "__weakref__")] == [
        ("__init__", type(cl._FileResource.__init__)),
        ("_from_json", classmethod),
    ]
    assert vars(cl.FileResource)["file"].fset is None


@pytest.mark.parametrize(
    ("func", "signature"),
    [
        (cl.FileResource.__init__, "(self, workspace_id: 'int', source_id: 'int', api: \"'_API'\" = None)"),
        (cl.FileResource.file.fget, "(self) -> 'File'"),
        (cl.FileResource.filename.fget, "(self) -> 'str'"),
        (cl.FileResource.open, "(self, encoding: 'str' = None) -> 'TextIO'"),
        (cl.FileResource.open_binary, "(self) -> 'BinaryIO'"),
        (cl._FileResource.__init__,
         "(self, *, source_id: 'int', scope: 'str', entity_id: 'Optional[int]', filename: 'str')"),
        (cl._FileResource._from_json.__func__,
         "(cls, source_id: 'int', response_json: 'dict') -> \"'_FileResource'\""),
    ],
    ids=lambda v: getattr(v, "__qualname__", None),
)
def test_signatures(func, signature):
    assert str(inspect.signature(func)) == signature
    assert func.__module__ == "zervan.cloudlink"
    assert func.__qualname__.split(".")[0] in ("FileResource", "_FileResource")


def test_annotations_resolve_in_the_module():
    assert typing.get_type_hints(cl.FileResource.__init__) == {"workspace_id": int, "source_id": int,
                                                               "api": cl._API}
    assert typing.get_type_hints(cl.FileResource.file.fget) == {"return": File}
    assert typing.get_type_hints(cl._FileResource.__init__)["entity_id"] == typing.Optional[int]


@pytest.mark.parametrize(
    ("obj", "start", "contains"),
    [
        (cl.FileResource, " File resource stored in the file manager.\n",
         ["Do not instantiate", "`FileField`", "`MultiFileField`", "zervan.parametrization"]),
        (cl.FileResource.open, " ::version(v14.27.0)\n\n", ["text mode", ".open() as", "encoding"]),
        (cl.FileResource.open_binary, "::version(v14.27.0)\n\n", ["binary mode", ".open_binary() as"]),
        (cl._FileResource.__init__, " File resource stored in the file manager.\n",
         [":param source_id: unique identifier", ":param scope:", "'entity' or 'workspace'", ":param entity_id:",
          "None for the 'workspace' scope", ":param filename: name of the file"]),
    ],
    ids=lambda v: getattr(v, "__qualname__", None),
)
def test_documentation(obj, start, contains):
    assert obj.__doc__.startswith(start)
    assert [text for text in contains if text not in obj.__doc__] == []


@pytest.mark.parametrize(
    ("obj", "doc"),
    [
        (cl.FileResource.file, " Returns the File object (URL-file) attached to the resource. "),
        (cl.FileResource.filename, " Returns the filename of the resource (API call required!). "),
        (cl.FileResource.__init__, None),
        (cl._FileResource, None),
        (cl._FileResource._from_json, None),
    ],
    ids=["file", "filename", "FileResource.__init__", "_FileResource", "_FileResource._from_json"],
)
def test_exact_documentation(obj, doc):
    assert obj.__doc__ == doc
