"""Every function, method, property and constructor of the native modules, called
with generated arguments against a server that answers anything.

Any Python exception is a fine outcome. What fails the run is the process dying
(a crash, a sanitizer report, an assertion) or a call that does not come back: a
watchdog ends the process with every thread's traceback when a call outlives the
longest request timeout.

The callables are found by introspection, so new members are covered as they
come; only the way to build a well-formed object of each class (to call its
methods on) is written down, in ``INSTANCES``. A path parameter (annotated with
``os.PathLike``) gets paths only: ``open`` takes an int as a descriptor and
closes it, which would close the test's own files and sockets.

By default each callable gets the same 25 examples on every run. To run a longer
random campaign, set ZERVAN_FUZZ_EXAMPLES to the number of examples per callable
(for example 400): the examples are then drawn afresh on each run, and a failure
prints the seed that replays it (``--hypothesis-seed``).
"""

from __future__ import annotations

import datetime
import enum
import faulthandler
import importlib
import inspect
import io
import itertools
import os
import pathlib
import sys
import types
import warnings
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import Any

import munch
import pytest
import zervan.cloudlink as cl
import zervan.external.drafta as drafta
import zervan.external.quaywall as quaywall
import zervan.external.word as word
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from zervan import core
from zervan.external import external_program

# The word tests' small images and templates make the well-formed word objects.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "external", "word"))

from any_answer_server import AnyAnswerServer  # noqa: E402
from fake_vendor import vendor_addresses  # noqa: E402
from fuzz_support import FakeTime, answers, paths, values  # noqa: E402
from native_modules import MODULES  # noqa: E402
from word_support import docx_template, png  # noqa: E402


#: A bit above the longest request timeout of the modules (10 s), plus the retries'
#: short backoff: a call still running by then is hung.
WATCHDOG_SECONDS = 60
TOKEN = "fuzz-token"


# -- well-formed objects to call methods on --------------------------------------


@dataclass
class Env:
    server: AnyAnswerServer
    #: A client with an app's token and one with a user's personal token.
    apis: list[Any]
    #: Files (and a directory) for path parameters, each named relative to the
    #: test's directory and in full.
    files: list[str]
    api: Any = None

    def pool(self) -> list[Any]:
        """Well-formed arguments, so that calls get past their first checks."""
        return [
            *self.apis,
            1,
            2,
            "Beam",
            "root",
            "children",
            "name",
            {"a": 1},
            munch.Munch(a=1),
            [("parent", False)],
            io.BytesIO(b"data"),
            core.File.from_data(b"data"),
            self.server.base_url + "any/path",
        ]



def _entity(env: Env) -> Any:
    return cl.Entity(env.api, 1, 2, [])


def _entity_type(env: Env) -> Any:
    return cl.EntityType(env.api, 5, "Beam")


def _drafta_version(env: Env) -> Any:
    storage = {"meta": {"link": {"href": env.server.base_url + "oss/v2/o"}}}
    record = {"id": "urn:v1", "attributes": {"name": "f"}, "relationships": {"storage": storage}}
    return drafta.DraftaFileVersion(TOKEN, record)


#: A well-formed object of each class (or, for an abstract one, of a subclass).
INSTANCES: dict[str, Callable[[Env], Any]] = {
    "zervan.cloudlink.FileResource": lambda env: cl.FileResource(1, 2, env.api),
    "zervan.cloudlink._FileResource": lambda env: cl._FileResource(
        source_id=2, scope="entity", entity_id=3, filename="f.txt"
    ),
    "zervan.cloudlink.User": lambda env: cl.User(
        env.api, id_=1, first_name="A", last_name="B", email="a@b", job_title="J"
    ),
    "zervan.cloudlink.Label": lambda env: cl.Label(env.api, 1, "label", "about", "#fff"),
    "zervan.cloudlink.App": lambda env: cl.App(env.api, 1, "app"),
    "zervan.cloudlink.AppVersion": lambda env: cl.AppVersion(
        env.api, 1, "v1", "ok", "web", "1.0", "3.11", "2024-01-01T00:00:00Z"
    ),
    "zervan.cloudlink.EntityType": _entity_type,
    "zervan.cloudlink._ResolvedEntity": lambda env: cl._ResolvedEntity(
        env.api, "e", 2, _entity_type(env), munch.Munch(a=1), munch.Munch()
    ),
    "zervan.cloudlink.EntityRevision": lambda env: cl.EntityRevision(
        env.api, 7, munch.Munch(a=1), datetime.datetime(2024, 1, 1)
    ),
    "zervan.cloudlink.Entity": _entity,
    "zervan.cloudlink.Workspace": lambda env: cl.Workspace(
        env.api, 1, "ws", "", "private", "c", "u", False, None, None, []
    ),
    "zervan.cloudlink.EntityList": lambda env: cl.EntityList(env.api, 1, "children", _entity(env), None, False),
    "zervan.cloudlink.EntityRevisionList": lambda env: cl.EntityRevisionList(env.api, _entity(env)),
    "zervan.cloudlink.EntityTypeList": lambda env: cl.EntityTypeList(env.api, 1),
    "zervan.cloudlink.WorkspaceList": lambda env: cl.WorkspaceList(env.api),
    "zervan.cloudlink.Job": lambda env: cl.Job(env.api, 1, 3),
    "zervan.cloudlink._ConversationExchange": lambda env: cl._ConversationExchange(
        [{"role": "user", "content": "q"}], [{"role": "assistant", "content": "a"}]
    ),
    "zervan.cloudlink.ChatConversation": lambda env: cl.ChatConversation(
        api=env.api, workspace_id=1, entity_id=2, latest_exchange_id=3
    ),
    "zervan.cloudlink._API": lambda env: env.api,
    "zervan.cloudlink.API": lambda env: env.api,
    "zervan.external.word.WordFileComponent": lambda env: word.WordFileTag("tag", 1),
    "zervan.external.word.WordFileTag": lambda env: word.WordFileTag("tag", 1),
    "zervan.external.word.WordFileImage": lambda env: word.WordFileImage(io.BytesIO(png()), "image", width=4),
    "zervan.external.word.WordFileResult": lambda env: word.WordFileResult(file_content=b"docx"),
    "zervan.external.word.WordFileTemplate": lambda env: word.WordFileTemplate(
        io.BytesIO(docx_template("{{ tag }}")), []
    ),
    "zervan.external.drafta.DraftaFileVersion": _drafta_version,
    "zervan.external.drafta.DraftaFile": lambda env: drafta.DraftaFile(
        env.server.base_url + "docs/projects/P1/folders/F1/items/urn%3AI1"
    ),
    "zervan.external.drafta._DataManagementAPI": lambda env: drafta._DataManagementAPI(),
    "zervan.external.drafta._AECDataModelAPI": lambda env: drafta._AECDataModelAPI(),
    "zervan.external.quaywall.QuaywallAnalysis": lambda env: quaywall.QuaywallAnalysis(io.BytesIO(b"input")),
}


def instance_of(env: Env, cls: type) -> Any:
    if issubclass(cls, enum.Enum):
        return next(iter(cls))
    build = INSTANCES.get(f"{cls.__module__}.{cls.__name__}")
    if build is None:
        pytest.fail(f"no well-formed {cls.__module__}.{cls.__name__} to call its methods on: add one to INSTANCES")
    return build(env)


# -- the callables -------------------------------------------------------------


@dataclass(frozen=True)
class Target:
    """One callable: ``kind`` says how it is reached from its module."""

    module: str
    owner: str | None  # the class, or None for a module function
    name: str
    kind: str  # function | constructor | method | classmethod | staticmethod | getter | setter

    @property
    def id(self) -> str:
        where = f"{self.owner}.{self.name}" if self.owner else self.name
        return f"{self.module}.{where}" + (":set" if self.kind == "setter" else "")

    def resolve(self) -> tuple[Any, Any]:
        """The module-level object and, for a member, the raw entry of the class dict."""
        module = importlib.import_module(self.module)
        if self.owner is None:
            return getattr(module, self.name), None
        cls = getattr(module, self.owner)
        return cls, vars(cls).get(self.name)


def _is_function(value: Any) -> bool:
    # Each extension module links its own copy of the runtime, so each has its own
    # native function type; all of them are named "function" like Python's.
    return isinstance(value, types.FunctionType) or type(value).__name__ == "function"


#: Class dict entries that are the construction itself (covered as "constructor").
_CONSTRUCTION = {"__init__", "__new__"}


def _members(module: str, cls: type) -> Iterator[Target]:
    yield Target(module, cls.__name__, "__init__", "constructor")
    for name, member in vars(cls).items():
        if name in _CONSTRUCTION:
            continue
        if _is_function(member):
            yield Target(module, cls.__name__, name, "method")
        elif isinstance(member, (classmethod, staticmethod)):
            yield Target(module, cls.__name__, name, type(member).__name__)
        elif isinstance(member, property):
            yield Target(module, cls.__name__, name, "getter")
            if member.fset is not None:
                yield Target(module, cls.__name__, name, "setter")


def targets() -> list[Target]:
    found = []
    for module_name in MODULES:
        module = importlib.import_module(module_name)
        for name, value in vars(module).items():
            if getattr(value, "__module__", None) != module_name:
                continue  # imported from elsewhere
            if isinstance(value, type):
                found.extend(_members(module_name, value))
            elif callable(value):
                found.append(Target(module_name, None, name, "function"))
    return found


TARGETS = targets()


def test_every_module_has_callables_to_fuzz():
    covered = {t.module for t in TARGETS}
    assert covered == set(MODULES)


# -- the environment -----------------------------------------------------------


@pytest.fixture(scope="module")
def server() -> Iterator[AnyAnswerServer]:
    with AnyAnswerServer() as fake:
        yield fake


@pytest.fixture(scope="module")
def sample_files(tmp_path_factory: pytest.TempPathFactory) -> pathlib.Path:
    """A directory with an image, a template, an empty file and a directory."""
    folder = tmp_path_factory.mktemp("fuzz-files")
    (folder / "image.png").write_bytes(png())
    (folder / "template.docx").write_bytes(docx_template("{{ tag }}"))
    (folder / "empty").write_bytes(b"")
    (folder / "folder").mkdir()
    return folder


@pytest.fixture
def env(server: AnyAnswerServer, sample_files: pathlib.Path, monkeypatch: pytest.MonkeyPatch) -> Env:
    """Every module pointed at the server, with clocks that move only by sleeping,
    in the directory of the sample files."""
    monkeypatch.chdir(sample_files)
    monkeypatch.setenv("ZERVAN_API_ENDPOINT", server.api_url)
    monkeypatch.delenv("API_HOST", raising=False)
    for name, value in (("job_token", TOKEN), ("workspace_id", None), ("entity_id", None)):
        monkeypatch.setattr(core._Context, name, value)
    for module in (cl, core, external_program):
        monkeypatch.setattr(module, "time", FakeTime())
    for owner, name, address in vendor_addresses(server.base_url.rstrip("/")):
        monkeypatch.setattr(owner, name, address)
    names = sorted(p.name for p in sample_files.iterdir())
    files = names + [str(sample_files / name) for name in names]
    return Env(server=server, apis=[cl.API(token=TOKEN), cl.API(token="zrvn-" + TOKEN)], files=files)


def _parameters(function: Any) -> list[inspect.Parameter]:
    try:
        parameters = inspect.signature(function).parameters.values()
    except (TypeError, ValueError):
        return []
    return [p for p in parameters if p.name not in ("self", "cls")]


def is_path(parameter: inspect.Parameter) -> bool:
    """Whether the parameter names a file to open (``Union[str, bytes, os.PathLike]``)."""
    return "PathLike" in str(parameter.annotation) or parameter.name.endswith("path")


@st.composite
def call_shapes(
    draw: st.DrawFn,
    parameters: list[inspect.Parameter],
    argument: st.SearchStrategy[Any],
    path: st.SearchStrategy[Any],
) -> Any:
    """Arguments for one call: mostly fitting the signature (so the body runs), at
    times any number of positionals and keywords (so the binding is tried too).
    Whatever lands on a path parameter, by position or by name, is drawn from ``path``."""

    def for_(p: inspect.Parameter | None) -> st.SearchStrategy[Any]:
        return path if p is not None and is_path(p) else argument

    if draw(st.integers(0, 3)) == 0:
        positionals = [p for p in parameters if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
        by_name = {p.name: p for p in parameters if p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD)}
        count = draw(st.integers(0, len(parameters) + 1))
        args = [draw(for_(positionals[i] if i < len(positionals) else None)) for i in range(count)]
        names = draw(st.lists(st.sampled_from([p.name for p in parameters] + ["unknown"]), max_size=3, unique=True))
        return args, {name: draw(for_(by_name.get(name))) for name in names}
    args: list[Any] = []
    kwargs: dict[str, Any] = {}
    positional = True
    for p in parameters:
        if p.kind is p.VAR_POSITIONAL:
            args.extend(draw(st.lists(argument, max_size=2)) if positional else [])
        elif p.kind is p.VAR_KEYWORD:
            kwargs.update(draw(st.dictionaries(st.sampled_from(["extra", "id", "name"]), argument, max_size=2)))
        elif p.default is not p.empty and draw(st.booleans()):
            positional = False  # left to its default
        elif p.kind is p.POSITIONAL_ONLY or (
            p.kind is p.POSITIONAL_OR_KEYWORD and positional and draw(st.integers(0, 3)) > 0
        ):
            args.append(draw(for_(p)))
        else:
            positional = False
            kwargs[p.name] = draw(for_(p))
    return args, kwargs


def _touch(result: Any) -> None:
    """Use what came back a little: show it, and walk the start of it if it walks
    (an iterator, or a view of the modules such as a list of entities)."""
    repr(result)
    ours = type(result).__module__ in MODULES and hasattr(result, "__iter__")
    if isinstance(result, Iterator) or ours:
        for item in itertools.islice(iter(result), 20):
            repr(item)


def _prepare(target: Target, env: Env) -> tuple[Callable[..., Any], list[inspect.Parameter]]:
    """The callable to fuzz and its parameters."""
    owner, member = target.resolve()
    if target.kind in ("function", "constructor"):
        return owner, _parameters(owner)
    if target.kind in ("classmethod", "staticmethod"):
        return getattr(owner, target.name), _parameters(member.__func__)
    instance = instance_of(env, owner)
    if target.kind == "method":
        return member.__get__(instance, type(instance)), _parameters(member)
    if target.kind == "getter":
        return (lambda: member.fget(instance)), []
    return (lambda value: member.fset(instance, value)), _parameters(lambda value: None)


def test_path_parameters_are_found():
    """The callables that open a path must get paths, never a descriptor to close."""
    found = set()
    for target in TARGETS:
        owner, member = target.resolve()
        function = member.__func__ if target.kind in ("classmethod", "staticmethod") else member or owner
        found.update(f"{target.id}:{p.name}" for p in _parameters(function) if is_path(p))
    assert {
        "zervan.external.word.WordFileImage.from_path:file_path",
        "zervan.external.word.WordFileTemplate.from_path:file_path",
    } <= found


def _descriptors(env: Env) -> dict[int, tuple[int, int] | None]:
    """What the standard descriptors and the server's socket are: a call that closes
    one of them would break later tests far from the call that did it."""
    numbers = (0, 1, 2, env.server._server.fileno())
    found: dict[int, tuple[int, int] | None] = {}
    for number in numbers:
        try:
            status = os.fstat(number)
        except OSError:
            found[number] = None
        else:
            found[number] = (status.st_dev, status.st_ino)
    return found


#: Unset, CI's 25 examples per callable, the same on every run; set, that many
#: examples drawn afresh (see the module's docstring).
_EXAMPLES = os.environ.get("ZERVAN_FUZZ_EXAMPLES")


@pytest.mark.parametrize("target", TARGETS, ids=[t.id for t in TARGETS])
@settings(
    max_examples=int(_EXAMPLES) if _EXAMPLES else 25,
    deadline=None,
    derandomize=not _EXAMPLES,
    database=None,
    suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow, HealthCheck.data_too_large],
)
@given(data=st.data())
def test_fuzz(target: Target, env: Env, data: st.DataObject) -> None:
    env.api = data.draw(st.sampled_from(env.apis), label="api")
    in_app = data.draw(st.booleans(), label="inside an app")
    core._Context.workspace_id, core._Context.entity_id = (1, 2) if in_app else (None, None)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        function, parameters = _prepare(target, env)
    args, kwargs = data.draw(call_shapes(parameters, values(env.pool()), paths(env.files)), label="call")
    env.server.set_script(data.draw(answers(env.server.finished_record()), label="answers"))
    core._Context.api_local_cache.clear()

    descriptors = _descriptors(env)
    faulthandler.dump_traceback_later(WATCHDOG_SECONDS, exit=True)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            _touch(function(*args, **kwargs))
    except Exception:
        pass
    finally:
        faulthandler.cancel_dump_traceback_later()
    after = _descriptors(env)
    changed = [number for number, what in descriptors.items() if after.get(number) != what]
    assert not changed, f"the call closed descriptors {changed}, which it did not open"
