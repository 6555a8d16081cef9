"""Computation jobs: polling a job to its end and parsing its result."""

import inspect
import logging
import typing

import pytest
from clock_support import FakeClock

import zervan.cloudlink as cl
from zervan import core
from zervan.errors import ComputeError, ResourceNotFoundError

PENDING = {"status": "running", "message": {"message": "queued"}}
SUCCESS = {"status": "success", "result": {"data": {"value": 1}}}


class FakeClient:
    """Answers `_get_job` with the scripted records in turn; the last one repeats."""

    def __init__(self, *records):
        self.records = list(records)
        self.calls = []

    def _get_job(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        record = self.records[0] if len(self.records) == 1 else self.records.pop(0)
        if isinstance(record, BaseException):
            raise record
        return record


@pytest.fixture
def clock(monkeypatch):
    clock = FakeClock()
    monkeypatch.setattr(cl, "time", clock)
    return clock


@pytest.fixture
def waits(monkeypatch):
    """The polling schedule, recorded: its arguments and a fixed sequence of waits."""
    asked = []

    def schedule(*args, **kwargs):
        asked.append((args, kwargs))
        return iter([1.0, 2.0, 4.0, 8.0])

    monkeypatch.setattr(cl, "_get_wait_times_for_stepwise_polling", schedule)
    return asked


def job_for(client, workspace_id=3):
    return cl.Job(client, workspace_id, "job-uid")


# -- polling -----------------------------------------------------------------------


@pytest.mark.parametrize(
    ("records", "timeout", "outcome", "sleeps"),
    [
        pytest.param([SUCCESS], 15, {"data": {"value": 1}}, [], id="success-at-once"),
        pytest.param([PENDING, PENDING, SUCCESS], 15, {"data": {"value": 1}}, [1.0, 2.0], id="success-later"),
        pytest.param([PENDING, {"status": "cancelled"}], 15, (ComputeError, "Computation was cancelled"), [1.0],
                     id="cancelled"),
        pytest.param([{"status": "failed", "error": {"type": "ValueError", "message": "boom"}}], 15,
                     (ComputeError, "Computation failed with an error (type: ValueError, details: boom)"), [],
                     id="failed"),
        pytest.param([{"status": "failed", "error": {"type": None, "message": 42}}], 15,
                     (ComputeError, "Computation failed with an error (type: None, details: 42)"), [],
                     id="failed-values-as-text"),
        pytest.param([PENDING], 7, (TimeoutError, "Computation timed out"), [1.0, 2.0, 4.0], id="timed-out"),
        pytest.param([PENDING, SUCCESS], 1, (TimeoutError, "Computation timed out"), [1.0],
                     id="finished-while-sleeping-past-the-deadline"),
        pytest.param([PENDING, SUCCESS], 1.5, {"data": {"value": 1}}, [1.0], id="float-timeout"),
    ],
)
def test_polls_until_the_job_ends(clock, waits, records, timeout, outcome, sleeps):
    client = FakeClient(*records)
    job = job_for(client)
    timed_out = isinstance(outcome, tuple) and outcome[0] is TimeoutError
    if isinstance(outcome, tuple):
        error, message = outcome
        with pytest.raises(error) as failure:
            job.get_result(timeout=timeout)
        assert str(failure.value) == message
        assert type(failure.value) is error
        assert failure.value.__cause__ is None and failure.value.__context__ is None
    else:
        assert job.get_result(timeout=timeout) == outcome
    assert clock.sleeps == sleeps
    # Every poll but the last is followed by a sleep; a time-out comes after a sleep.
    assert client.calls == [(("job-uid",), {})] * (len(sleeps) + (0 if timed_out else 1))
    assert waits == [((), {"minimum_interval": 1.0})]


@pytest.mark.parametrize("timeout", [0, -1, 0.0])
def test_no_time_left_sends_nothing(clock, waits, timeout):
    client = FakeClient(SUCCESS)
    with pytest.raises(TimeoutError, match="^Computation timed out$"):
        job_for(client).get_result(timeout=timeout)
    assert client.calls == []
    assert waits == [((), {"minimum_interval": 1.0})]


def test_default_limit_is_fifteen_seconds_of_the_package_schedule(clock):
    client = FakeClient(PENDING)
    with pytest.raises(TimeoutError):
        job_for(client).get_result()
    # The package's own schedule from its minimum of 1 s: 1 s five times, then 2 s.
    assert clock.sleeps == [1.0] * 5 + [2.0] * 5
    assert len(client.calls) == 10


def test_a_poll_slower_than_the_limit_is_not_cut_short(clock, waits):
    class SlowClient(FakeClient):
        def _get_job(self, *args, **kwargs):
            clock.advance(30)
            return super()._get_job(*args, **kwargs)

    assert job_for(SlowClient(SUCCESS)).get_result(timeout=5) == {"data": {"value": 1}}


@pytest.mark.parametrize(
    ("message", "shown"),
    [
        pytest.param({"message": "queued"}, "queued", id="message"),
        pytest.param({}, "None", id="no-message"),
        pytest.param({"message": 3}, "3", id="not-text"),
    ],
)
def test_each_wait_is_logged_at_info(clock, waits, caplog, message, shown):
    client = FakeClient({"status": "running", "message": message}, SUCCESS)
    with caplog.at_level(logging.DEBUG, logger="zervan.cloudlink"):
        job_for(client).get_result()
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [
        ("zervan.cloudlink", logging.INFO, f"Job not yet finished, waiting 1.0 seconds to retry... (message: {shown})")
    ]


def test_the_module_logger_is_read_at_each_call(clock, waits, monkeypatch):
    lines = []

    class Recorder:
        def info(self, *args, **kwargs):
            lines.append((args, kwargs))

    monkeypatch.setattr(cl, "logger", Recorder())
    job_for(FakeClient(PENDING, SUCCESS)).get_result()
    assert lines == [(("Job not yet finished, waiting 1.0 seconds to retry... (message: queued)",), {})]


@pytest.mark.parametrize(
    ("records", "error"),
    [
        pytest.param([{"result": {}}], KeyError, id="no-status"),
        pytest.param([{"status": "failed"}], KeyError, id="failed-without-error"),
        pytest.param([{"status": "failed", "error": {"message": "m"}}], KeyError, id="error-without-type"),
        pytest.param([{"status": "success"}], KeyError, id="success-without-result"),
        pytest.param([{"status": "running"}], KeyError, id="pending-without-message"),
        pytest.param([{"status": "running", "message": "text"}], AttributeError, id="message-not-a-mapping"),
        pytest.param([PENDING] * 4 + [PENDING], StopIteration, id="schedule-runs-out"),
        pytest.param([ResourceNotFoundError("Could not obtain job with id job-uid")], ResourceNotFoundError,
                     id="poll-fails"),
    ],
)
def test_malformed_records_and_failed_polls_raise(clock, waits, records, error):
    with pytest.raises(error):
        job_for(FakeClient(*records)).get_result(timeout=1000)


# -- the result ------------------------------------------------------------------


class Recorded:
    """A result type that records how it is asked to deserialize."""

    calls = []

    def __init__(self, registry, value, api, workspace_id):
        self.registry, self.value, self.api, self.workspace_id = registry, value, api, workspace_id

    def __eq__(self, other):
        return vars(self) == vars(other)


def result_type(registry):
    class Type:
        @classmethod
        def _deserialize(cls, *args, **kwargs):
            Recorded.calls.append((registry, args, kwargs))
            (value,) = args
            return Recorded(registry, value, kwargs["api"], kwargs["workspace_id"])

    return Type


@pytest.fixture
def registries(monkeypatch):
    Recorded.calls = []
    monkeypatch.setattr(cl, "_get_view_result_types", lambda: {"data": result_type("view"),
                                                              "web": result_type("view")})
    monkeypatch.setattr(cl, "_get_button_result_types", lambda: {"web": result_type("button"),
                                                                "download": result_type("button")})


def test_result_values_become_the_registered_types(registries):
    api = object()
    result = {"other": [1], "web": "<p>", "data": {"a": 1}, "download": "url"}
    parsed = cl.Job(api, 3, "j")._parse_result(result)
    assert list(parsed) == ["other", "web", "data", "download"]
    assert parsed == {
        "other": [1],
        "web": Recorded("button", "<p>", api, 3),
        "data": Recorded("view", {"a": 1}, api, 3),
        "download": Recorded("button", "url", api, 3),
    }
    assert parsed["other"] is result["other"]
    assert Recorded.calls[0] == ("button", ("<p>",), {"api": api, "workspace_id": 3})
    assert result == {"other": [1], "web": "<p>", "data": {"a": 1}, "download": "url"}


def test_empty_result_gives_a_new_empty_dict(registries):
    result = {}
    parsed = cl.Job(object(), 3, "j")._parse_result(result)
    assert parsed == {} and parsed is not result


def test_success_parses_through_the_package_result_types(clock):
    result = {"data": {"value": 1}, "web": "<html/>", "download": "https://x.example/f", "other": 2}
    client = FakeClient({"status": "success", "result": result})
    assert job_for(client).get_result() == result
    types = {**core._get_view_result_types(), **core._get_button_result_types()}
    assert all(issubclass(types[key], core._Result) for key in ("data", "web", "download"))


def test_get_result_parses_through_the_member_of_a_subclass(clock):
    class Raw(cl.Job):
        def _parse_result(self, result):
            return ("raw", result)

    assert Raw(FakeClient(SUCCESS), 3, "j").get_result() == ("raw", {"data": {"value": 1}})


# -- the handle ------------------------------------------------------------------


def test_construction_stores_the_three_values_in_order():
    api = object()
    job = cl.Job(api=api, workspace_id=3, id_="uid-1")
    assert vars(job) == {"_api": api, "_workspace_id": 3, "id": "uid-1"}
    assert list(vars(job)) == ["_api", "_workspace_id", "id"]


@pytest.mark.parametrize(
    ("left", "right", "equal"),
    [
        pytest.param(cl.Job(object(), 1, 12), cl.Job(object(), 2, 12), True, id="same-id-other-client"),
        pytest.param(cl.Job(None, 1, 12), cl.Job(None, 1, 13), False, id="other-id"),
        pytest.param(cl.Job(None, 1, 5), 5, False, id="not-a-job"),
    ],
)
def test_equality_compares_the_id_only(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is not equal


def test_jobs_are_unhashable():
    with pytest.raises(TypeError, match="unhashable"):
        hash(cl.Job(None, 1, 12))


@pytest.mark.parametrize(
    ("job", "text"),
    [
        pytest.param(cl.Job(None, 1, 12), "Job(id=12)", id="int"),
        pytest.param(cl.Job(None, 1, "a-b"), "Job(id=a-b)", id="text-without-quotes"),
        pytest.param(type("Sub", (cl.Job,), {})(None, 1, 3), "Job(id=3)", id="subclass"),
    ],
)
def test_representation(job, text):
    assert repr(job) == str(job) == text


# -- definitions -------------------------------------------------------------------


def test_members_in_definition_order():
    assert [name for name in vars(cl.Job) if name not in ("__module__", "__doc__", "__dict__", "__weakref__",
                                                          "__hash__")] == [
        "__init__", "__repr__", "__eq__", "get_result", "_parse_result"]
    assert cl.Job.__hash__ is None
    assert not any(isinstance(m, (property, classmethod, staticmethod)) for m in vars(cl.Job).values())


@pytest.mark.parametrize(
    ("func", "signature"),
    [
        (cl.Job.__init__, "(self, api: \"'_API'\", workspace_id: 'int', id_: 'int') -> 'None'"),
        (cl.Job.__repr__, "(self) -> 'str'"),
        (cl.Job.__eq__, "(self, other: 'object') -> 'bool'"),
        (cl.Job.get_result, "(self, *, timeout: 'int' = 15) -> 'dict'"),
        (cl.Job._parse_result, "(self, result: 'dict') -> 'dict'"),
    ],
    ids=lambda v: getattr(v, "__qualname__", None),
)
def test_signatures(func, signature):
    assert str(inspect.signature(func)) == signature
    assert func.__qualname__ == "Job." + func.__name__
    assert func.__module__ == "zervan.cloudlink"


def test_defaults_and_type_hints():
    assert cl.Job.get_result.__kwdefaults__ == {"timeout": 15}
    assert cl.Job.get_result.__defaults__ is None
    assert typing.get_type_hints(cl.Job.__init__) == {"api": cl._API, "workspace_id": int, "id_": int,
                                                      "return": type(None)}


def test_documentation():
    assert cl.Job.__doc__.startswith(" ::version(v14.12.0)\n\n")
    assert ".. warning:: Do not instantiate this class directly, it is created by the API." in cl.Job.__doc__
    doc = cl.Job.get_result.__doc__
    assert doc.startswith(" Obtain the job result")
    assert ":raises TimeoutError:" in doc and "timeout is exceeded" in doc and "job result" in doc
    assert [m.__doc__ for m in (cl.Job.__init__, cl.Job.__repr__, cl.Job.__eq__, cl.Job._parse_result)] == [None] * 4
