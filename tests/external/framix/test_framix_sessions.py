"""Live OAPI sessions: how connect and attach make them, and one end to end over loopback."""

import pytest

from zervan import errors
from zervan.external import _worker
from zervan.external.framix import framix
from zervan.external.framix.enums import eUnits


class RecordingSession:
    def __init__(self, **kwargs):
        self.kwargs = kwargs


@pytest.mark.parametrize(
    ("open_session", "expected"),
    [
        (lambda: framix.connect(), {"worker_kind": "framixconnect", "timeout": 60}),
        (lambda: framix.connect(timeout=None), {"worker_kind": "framixconnect", "timeout": None}),
        (lambda: framix.attach(30), {"worker_kind": "framixconnect", "timeout": 30, "mode": "attach"}),
        (lambda: framix.attach(), {"worker_kind": "framixconnect", "timeout": 60, "mode": "attach"}),
    ],
    ids=["connect-default", "connect-timeout-none", "attach-positional", "attach-default"],
)
def test_session_is_made_from_the_module_globals_at_call_time(monkeypatch, open_session, expected):
    monkeypatch.setattr(framix, "_WorkerSession", RecordingSession)
    connection = open_session()
    assert type(connection) is framix.FramixConnection
    assert connection._session.kwargs == expected


@pytest.mark.parametrize(
    "call",
    [lambda: framix.connect(10, 20), lambda: framix.attach(timeout=1, mode="new"), lambda: framix.connect(1, timeout=2)],
    ids=["two-positional", "unknown-keyword", "timeout-twice"],
)
def test_arguments_that_do_not_fit_are_refused(monkeypatch, call):
    monkeypatch.setattr(framix, "_WorkerSession", RecordingSession)
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize(
    ("open_session", "mode", "timeout"),
    [(framix.connect, None, 60), (framix.attach, "attach", 45)],
    ids=["connect", "attach"],
)
def test_session_end_to_end(worker, open_session, mode, timeout):
    with open_session(timeout) as sap:
        assert sap.SapModel.InitializeNewModel(eUnits.kN_m_C) == 0
        assert sap.SapModel.File.NewBlank() == 0
        name, status = sap.SapModel.PointObj.AddCartesian(1.5, 2, -3)
        assert sap.SapModel.PointObj.GetCoordCartesian(name) == [1.5, 2, -3, 0]
        assert sap.SapModel.GetPresentUnits() == eUnits.kN_m_C
        assert worker.closed == 0

    assert worker.opened == [{"worker_kind": "framixconnect", "mode": mode, "timeout": timeout}]
    assert worker.calls[0] == {"path": ["SapModel", "InitializeNewModel"], "args": [6]}
    assert [c["path"][-1] for c in worker.calls] == [
        "InitializeNewModel", "NewBlank", "AddCartesian", "GetCoordCartesian", "GetPresentUnits",
    ]
    assert worker.closed == 1

    sent = len(worker.platform.requests)
    with pytest.raises(errors.WorkerSessionError, match="has ended"):
        sap.SapModel.File.NewBlank()
    assert len(worker.platform.requests) == sent


def test_a_session_closes_when_its_block_raises(worker):
    with pytest.raises(ZeroDivisionError):
        with framix.connect() as sap:
            sap.SapModel.File.NewBlank()
            1 / 0
    assert worker.closed == 1


def test_a_connection_used_outside_its_block_sends_nothing(worker):
    sap = framix.connect()
    with pytest.raises(errors.WorkerSessionError, match="not open"):
        sap.SapModel.File.NewBlank()
    assert worker.platform.requests == []


@pytest.mark.parametrize(
    ("refusal", "error", "message"),
    [
        ({"error": "attach_failed", "message": "No instance runs", "reason": "no_instance"},
         errors.WorkerSessionAttachError, "No instance runs"),
        ({"error": "timeout", "message": "Framix did not start"}, TimeoutError, "Framix did not start"),
        ({"error": "no_worker", "message": "No worker of kind framixconnect"},
         errors.ExecutionError, "No worker of kind framixconnect"),
    ],
    ids=["attach-failed", "timeout", "other"],
)
def test_a_refused_opening_raises_its_error(worker, refusal, error, message):
    worker.open_refusals.append(refusal)
    with pytest.raises(error, match=f"^{message}$") as caught:
        with framix.attach():
            pass
    if error is errors.WorkerSessionAttachError:
        assert caught.value.reason == "no_instance"
    assert worker.closed == 0


@pytest.mark.parametrize(
    ("refusal", "error", "ends_session"),
    [
        ({"error": "session_lost", "message": "Framix was closed"}, errors.WorkerSessionError, True),
        ({"error": "timeout", "message": "The call took too long"}, TimeoutError, False),
        ({"error": "call_failed", "message": "COM error"}, errors.ExecutionError, False),
    ],
    ids=["session-lost", "timeout", "other"],
)
def test_a_refused_call_raises_its_error(worker, refusal, error, ends_session):
    worker.call_refusals.append(refusal)
    with framix.connect() as sap:
        with pytest.raises(error, match=f"^{refusal['message']}$"):
            sap.SapModel.File.NewBlank()
        if ends_session:
            with pytest.raises(errors.WorkerSessionError, match="has ended"):
                sap.SapModel.File.NewBlank()
        else:
            assert sap.SapModel.File.NewBlank() == 0
    assert worker.closed == (0 if ends_session else 1)


@pytest.mark.parametrize(
    ("open_session", "error"),
    [(framix.connect, errors.ExecutionError), (framix.attach, TimeoutError)],
    ids=["connect-start", "attach"],
)
def test_an_opening_without_answer_in_time_raises(worker, monkeypatch, open_session, error):
    monkeypatch.setattr(_worker, "_ANSWER_MARGIN", 0)
    worker.delay = 5
    with pytest.raises(error, match="longer than 0.2 seconds"):
        with open_session(timeout=0.2):
            pass
