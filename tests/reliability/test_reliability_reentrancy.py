"""Code that calls back into a module while the module is mid-call: a log handler,
an argument's own methods, and the finaliser of an object the module lets go.

Whatever the callback does -- another request, emptying the memo cache -- the
outer call must end as it would have (or with an ordinary exception) and the
cache must stay a sound mapping.
"""

import collections
import gc
import logging

import pytest
from public_calls import USER, NullClock, entity_json

import zervan.cloudlink as cl
from zervan.core import _Context

ENTITY = "workspaces/3/entities/42/"


@pytest.fixture
def api(api_env, monkeypatch):
    # A client that an earlier test left in a reference cycle empties the memo cache
    # from its __del__ when the collector reaches it, in whichever thread allocates
    # at that moment. On the fake platform's accepting thread, the entries here that
    # make a request when released would then wait for that very thread, and every
    # request of the test would time out. Collect such clients before the test.
    gc.collect()
    monkeypatch.setattr(_Context, "workspace_id", 3)
    monkeypatch.setattr(cl, "time", NullClock)
    api_env.route("GET", "users/current/", json=USER)
    api_env.route("GET", ENTITY, json=entity_json(42))
    api_env.route("GET", ENTITY + "entities/", json={"count": 2, "results": [entity_json(100), entity_json(101)]})
    yield cl.API(token="app-token")
    # Entries left in the cache call back when released: while the platform still answers.
    _Context.api_local_cache.clear()


class CallingBack:
    """A callback that runs `action` at most `limit` times and never inside itself."""

    def __init__(self, action, limit=50):
        self.action = action
        self.limit = limit
        self.calls = 0
        self._inside = False

    def __call__(self, *args):
        if self._inside or self.calls >= self.limit:
            return
        self._inside = True
        self.calls += 1
        try:
            self.action()
        finally:
            self._inside = False


def assert_sound_cache():
    cache = _Context.api_local_cache
    assert type(cache) is collections.OrderedDict and len(cache) <= 10
    assert all(isinstance(key, str) for key in cache)
    assert list(cache.values()) == [cache[key] for key in cache]


def actions(api):
    """What a callback does, by name."""
    return {
        "request": lambda: api.get_current_user(),
        "clear-cache": _Context.api_local_cache.clear,
        "request-and-clear": lambda: (api.get_current_user(), _Context.api_local_cache.clear()),
        "fill-cache": lambda: [api._get_file_by_source_id(workspace_id=3, source_id=i) for i in range(12)],
    }


ACTIONS = ["request", "clear-cache", "request-and-clear", "fill-cache"]


# -- log handlers --------------------------------------------------------------------


class Handler(logging.Handler):
    def __init__(self, callback):
        super().__init__(logging.DEBUG)
        self.callback = callback

    def emit(self, record):
        self.callback()


@pytest.fixture
def handler_on():
    """Installs a calling-back handler on a logger at DEBUG for the test."""
    installed = []

    def install(name, callback):
        logger = logging.getLogger(name)
        handler = Handler(callback)
        installed.append((logger, handler, logger.level))
        logger.setLevel(logging.DEBUG)
        logger.addHandler(handler)

    yield install
    for logger, handler, level in installed:
        logger.removeHandler(handler)
        logger.setLevel(level)


def walk(api):
    entity = api.get_entity(42)
    return entity.name, [child.id for child in entity.children()], api.get_current_user().first_name


@pytest.mark.parametrize("action", ACTIONS)
def test_http_log_handler_calls_back_mid_request(api, api_env, handler_on, action):
    callback = CallingBack(actions(api)[action])
    handler_on("urllib3", callback)
    assert walk(api) == ("E42", [100, 101], "Ada")
    assert callback.calls > 0
    assert_sound_cache()


@pytest.mark.parametrize("action", ACTIONS)
def test_job_progress_log_handler_calls_back_mid_poll(api, api_env, handler_on, action):
    api_env.route("POST", ENTITY + "jobs/", status=201, json={"uid": 99, "status": "running"})
    running = {"json": {"status": "running", "message": {"message": "queued"}}}
    api_env.route_sequence("GET", "jobs/99/", [running, running, {"json": {"status": "success", "result": {"v": 1}}}])
    callback = CallingBack(actions(api)[action])
    handler_on("zervan.cloudlink", callback)
    assert api.get_entity(42).compute("calc", params={}, timeout=600) == {"v": 1}
    assert callback.calls == 2
    assert_sound_cache()


# -- arguments whose own methods call back ------------------------------------------


def calling_back_int(value, callback, methods):
    """An int whose `methods` run `callback` before doing what int does."""

    def wrap(name):
        original = getattr(int, name)

        def method(self, *args):
            callback()
            return original(self, *args)

        return method

    return type("CallingBackInt", (int,), {name: wrap(name) for name in methods})(value)


METHODS = ["__eq__", "__hash__", "__format__", "__str__", "__repr__", "__index__", "__lt__"]


@pytest.mark.parametrize("action", ACTIONS)
def test_argument_calls_back_during_a_memoized_read(api, api_env, action):
    api_env.route("GET", "workspaces/3/files/7/", json={"scope": "entity", "entity_id": 4, "filename": "a.bin"})
    callback = CallingBack(actions(api)[action])
    source_id = calling_back_int(7, callback, METHODS)
    for _ in range(2):
        record = api._get_file_resource(workspace_id=3, source_id=source_id)
        assert record.filename == "a.bin"
    assert callback.calls > 0
    assert_sound_cache()


@pytest.mark.parametrize("action", ACTIONS)
def test_index_calls_back_during_a_list_access(api, api_env, action):
    callback = CallingBack(actions(api)[action])
    children = api.get_entity(42).children()
    assert children[calling_back_int(0, callback, METHODS)].id == 100
    assert children[calling_back_int(-1, callback, METHODS)].id == 100  # the server's page starts at 100
    assert callback.calls > 0
    assert_sound_cache()


def test_drafta_token_compared_while_the_cache_of_its_handle_changes(monkeypatch):
    """A token whose comparison empties the handle's caches and asks again for the version."""
    from fake_vendor import FakeVendor, version_record

    from zervan.external import drafta

    class Token(str):
        def __eq__(self, other):
            if callback.calls < 3:
                callback.calls += 1
                file._latest_version = file._latest_version_token = None
                file.get_latest_version(str(self))
            return str.__eq__(self, other)

        __hash__ = str.__hash__

    callback = CallingBack(None)
    with FakeVendor() as vendor:
        monkeypatch.setattr(drafta._DataManagementAPI, "DATA_BASE_URL", vendor.root + "/data/v1")
        vendor.item_tip("P1", "urn%3AI1", version_record("urn:v1", None))
        file = drafta.DraftaFile("https://x/projects/P1/folders/F1/items/urn%3AI1")
        token = Token("tok")
        for _ in range(3):
            assert file.get_latest_version(token).urn == "urn:v1"
    assert callback.calls > 0


# -- finalisers of objects the module lets go --------------------------------------


class CallsBackWhenReleased:
    def __init__(self, callback):
        self.callback = callback

    def __del__(self):
        self.callback()


@pytest.mark.parametrize("action", ACTIONS)
def test_evicted_cache_entry_calls_back_when_released(api, api_env, action):
    callback = CallingBack(actions(api)[action])
    cache = _Context.api_local_cache
    for i in range(10):
        cache[f"api-memoize-{i}"] = CallsBackWhenReleased(callback)
    assert walk(api) == ("E42", [100, 101], "Ada")
    assert callback.calls > 0
    assert_sound_cache()


@pytest.mark.parametrize("action", ACTIONS)
def test_cached_answer_released_by_a_clear_inside_a_memoized_read(api, api_env, monkeypatch, action):
    """The answer the memo is about to store is the last reference to what the callback drops."""
    callback = CallingBack(actions(api)[action])
    original = cl._API._get_current_user

    def get_current_user(self):
        _Context.api_local_cache["api-memoize-held"] = CallsBackWhenReleased(callback)
        user = original(self)
        _Context.api_local_cache.clear()  # releases the held entry mid-call
        return user

    monkeypatch.setattr(cl._API, "_get_current_user", get_current_user)
    assert api.get_current_user().first_name == "Ada"
    assert callback.calls == 1
    assert_sound_cache()


@pytest.mark.parametrize("action", ACTIONS)
def test_walk_dropped_mid_page_calls_back_when_released(api, api_env, action):
    """An entity of an abandoned walk is released with the walk; its finaliser calls back."""
    callback = CallingBack(actions(api)[action])
    walk = iter(api.get_entity(42).children())
    first = next(walk)
    first.__dict__["_released"] = CallsBackWhenReleased(callback)
    del first
    del walk
    assert callback.calls == 1
    assert api.get_current_user().first_name == "Ada"
    assert_sound_cache()
