"""Several threads on one client, one memo cache and one list view: no crash, no broken cache.

Clients are meant for one thread, so answers may be wrong while threads race;
what must hold is that the process survives, every call ends in an answer or
an ordinary exception, and the memo cache is still a sound mapping afterwards.
"""

import collections
import sys
import threading

import pytest
from public_calls import PUBLIC_CALLS

import zervan.cloudlink as cl

THREADS = 6
CALLS = 40


@pytest.fixture
def fast_switching():
    """Threads switch every few bytecodes, so that they meet inside each call."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    yield
    sys.setswitchinterval(interval)


def run_together(calls, times=CALLS):
    """Runs each of `calls` `times` times on a thread of its own, all started together;
    returns the exceptions raised, by type name."""
    start = threading.Barrier(len(calls))
    raised = collections.Counter()
    lock = threading.Lock()

    def worker(call):
        start.wait()
        for _ in range(times):
            try:
                call()
            except Exception as exc:  # wrong answers are allowed; the counter shows them
                with lock:
                    raised[type(exc).__name__] += 1

    threads = [threading.Thread(target=worker, args=(call,)) for call in calls]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(120)
    assert not any(thread.is_alive() for thread in threads), "a thread hangs"
    return raised


def assert_sound_cache():
    from zervan.core import _Context

    cache = _Context.api_local_cache
    assert type(cache) is collections.OrderedDict
    keys = list(cache)
    assert len(keys) == len(cache) == len(set(keys)) <= 10
    assert all(isinstance(key, str) and key.startswith("api-memoize-") for key in keys)
    assert [cache[key] for key in keys] == list(cache.values())
    cache.clear()
    assert not cache


def test_one_client_and_its_memo_cache(loop, fast_switching):
    from zervan.core import _Context

    api = cl.API(token="shared")
    cache = _Context.api_local_cache

    def walk():
        entity = api.get_entity(42)
        return entity.name, entity.parent().id, [child.id for child in entity.children()]

    calls = [
        api.get_current_user,
        api._get_current_user,
        walk,
        lambda: api.get_entity_type(5).name,
        lambda: [t.id for t in api.get_entity_types()],
        lambda: api._get_file_resource(workspace_id=3, source_id=7),
        cache.clear,  # another thread empties the cache under the others
        lambda: cache.popitem(last=False) if cache else None,
    ]
    run_together(calls)
    assert_sound_cache()
    assert api.get_current_user().first_name == "Ada"


def test_one_list_view_indexed_measured_and_walked(loop, fast_switching):
    from zervan.core import _Context

    children = cl.API(token="shared").get_entity(42).children()
    calls = [
        lambda: len(children),
        lambda: children[0].id,
        lambda: children[-1].id,
        lambda: [child.id for child in children],
        lambda: list(children),
        _Context.api_local_cache.clear,
    ]
    run_together(calls)
    assert_sound_cache()
    assert [child.id for child in children] == [100, 101]


def test_one_walk_advanced_from_several_threads(loop, fast_switching):
    """A generator in use by one thread refuses the others, as the interpreter's do."""
    walk = iter(cl.API(token="shared").get_entity(42).children())
    raised = run_together([lambda: next(walk, None)] * THREADS)
    assert set(raised) <= {"ValueError"}
    assert next(walk, None) is None


MODULE_CALLS = [
    "word: render",
    "drafta: file, version, content",
    "drafta: GraphQL element group",
    "quaywall: job",
    "framix: session",
    "sap2000: enum lookups",
    "cloudlink: OAuth2 token",
]


@pytest.mark.parametrize("name", MODULE_CALLS)
def test_module_state_shared_by_threads(loop, fast_switching, name):
    run = PUBLIC_CALLS[name].make()
    raised = run_together([run] * THREADS, times=10)
    assert not raised, raised
    run()


def test_one_drafta_file_shared_by_threads(loop, fast_switching):
    """The per-token caches of one handle, filled from several threads with two tokens."""
    from public_calls import DRAFTA_URL, VENDOR_TOKEN

    from zervan.external import drafta

    file = drafta.DraftaFile(DRAFTA_URL)
    tokens = [VENDOR_TOKEN, VENDOR_TOKEN + "-2"] * (THREADS // 2)
    calls = [
        (lambda token=token: (file.get_latest_version(token).get_file().getvalue_binary(),
                              file.get_aec_data_model_element_group_id(token)))
        for token in tokens
    ]
    raised = run_together(calls, times=10)
    assert not raised, raised
    version = file.get_latest_version(VENDOR_TOKEN)
    assert version._access_token == VENDOR_TOKEN and version.get_file().getvalue_binary() == b"model bytes"
