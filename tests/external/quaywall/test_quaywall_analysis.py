"""QuaywallAnalysis end to end over the loopback worker: job body, outputs, failures."""

import base64
import io

import pytest
from fake_worker import Failure

from zervan import core, errors
from zervan.external import external_program, quaywall
from zervan.external.quaywall import QuaywallAnalysis

SHI = b"[QUAYWALL INPUT]\r\nwall=1\r\n\x00\xff"
OUTPUTS = {".shd": b"design \x01\x02", ".err": b"no errors", ".error.log": b""}


def test_job_is_sent_with_kind_version_and_the_input_as_base64(worker):
    worker.run = lambda job: OUTPUTS
    analysis = QuaywallAnalysis(io.BytesIO(SHI))
    assert analysis.execute(timeout=60) is None

    assert worker.jobs == [
        {"program": "quaywall", "version": 1, "content": {"body": base64.b64encode(SHI).decode()}}
    ]
    (start,) = [r for r in worker.platform.requests if r.method == "POST"]
    assert start.path == "external/jobs/" and start.headers["Authorization"] == "Bearer job-token"


@pytest.fixture
def executed(worker):
    worker.run = lambda job: OUTPUTS
    analysis = QuaywallAnalysis(core.File.from_data(SHI))
    analysis.execute(timeout=60)
    return analysis


@pytest.mark.parametrize(
    ("args", "kwargs", "expected"),
    [
        ((), {}, OUTPUTS[".shd"]),
        ((".err",), {}, OUTPUTS[".err"]),
        ((".error.log",), {}, b""),
        ((".sho",), {}, None),
        ((".sho",), {"as_file": True}, None),
        (("shd",), {}, None),
    ],
    ids=["default-shd", "err", "empty-output", "missing", "missing-as-file", "extension-passed-unchanged"],
)
def test_output_file_as_bytes_io(executed, args, kwargs, expected):
    body = executed.get_output_file(*args, **kwargs)
    if expected is None:
        assert body is None
    else:
        assert isinstance(body, io.BytesIO) and body.getvalue() == expected


def test_output_file_as_file_holds_the_same_bytes(executed):
    file = executed.get_output_file(".err", as_file=True)
    assert isinstance(file, core.File)
    assert file.getvalue_binary() == executed.get_output_file(".err").getvalue()


def test_as_file_is_keyword_only(executed):
    with pytest.raises(TypeError):
        executed.get_output_file(".shd", True)


@pytest.mark.parametrize("message", sorted(external_program._dseries_exception_map))
def test_worker_error_messages_raise_the_mapped_error(worker, message):
    text, error_class = external_program._dseries_exception_map[message]
    worker.run = lambda job: Failure(message)
    with pytest.raises(error_class) as caught:
        QuaywallAnalysis(io.BytesIO(SHI)).execute(timeout=60)
    assert caught.value.args == (text,)


@pytest.mark.parametrize(
    ("failure", "expected"),
    [
        (Failure("Disk full on worker"), "Disk full on worker"),
        (Failure(""), "The quaywall job ended as 'failed'"),
        (Failure("", status="cancelled"), "The quaywall job ended as 'cancelled'"),
    ],
    ids=["unmapped-message", "no-message", "cancelled"],
)
def test_a_failure_the_map_does_not_name_is_still_an_execution_error(worker, failure, expected):
    worker.run = lambda job: failure
    analysis = QuaywallAnalysis(io.BytesIO(SHI))
    with pytest.raises(errors.ExecutionError, match=f"^{expected}$"):
        analysis.execute(timeout=60)
    with pytest.raises(errors.ExecutionError, match="call `execute` first"):
        analysis.get_output_file()


def test_a_job_that_does_not_finish_in_time_raises(worker):
    worker.running_polls = 10**6
    with pytest.raises(errors.ExecutionError, match="^The quaywall job did not finish within 7 seconds$"):
        QuaywallAnalysis(io.BytesIO(SHI)).execute(timeout=7)
    # Stepwise waits of 1 s, the last one cut to the time left; then one last poll.
    assert worker.clock.sleeps == [1.0, 1.0, 1.0, 1.0, 1.0, 2.0]
    assert worker.polls == len(worker.clock.sleeps) + 1



@pytest.mark.parametrize(
    ("make_input", "expected"),
    [
        (lambda: io.BytesIO(b""), b""),
        (lambda: _read_to_end(io.BytesIO(SHI)), SHI),
        (lambda: core.File.from_data(SHI), SHI),
    ],
    ids=["empty", "bytes-io-read-to-end", "file"],
)
def test_job_body_holds_the_whole_input(make_input, expected):
    input_file = make_input()
    analysis = QuaywallAnalysis(input_file)
    assert analysis.input_file is input_file
    content = analysis._generate_job_content()
    assert isinstance(content, external_program._JobContent)
    assert content.fields == {"body": base64.b64encode(expected).decode()}


def _read_to_end(stream):
    stream.read()
    return stream


@pytest.mark.parametrize(
    ("input_file", "error"),
    [(b"raw bytes", AttributeError), (_closed := io.BytesIO(SHI), ValueError)],
    ids=["not-a-stream", "closed-stream"],
)
def test_an_unreadable_input_raises_before_a_job_is_sent(worker, input_file, error):
    if input_file is _closed:
        input_file.close()
    with pytest.raises(error):
        QuaywallAnalysis(input_file).execute(timeout=60)
    assert worker.platform.requests == []


class MappedError(Exception):
    pass


@pytest.mark.parametrize(
    ("table", "message", "outcome"),
    [
        ({"E1": ("Bad wall", MappedError)}, "E1", MappedError("Bad wall")),
        ({"E1": ("Bad wall", MappedError)}, "E2", None),
        ({"E1": ("ignored", None)}, "E1", None),
        ({"E1": ("too", "many", "parts")}, "E1", ValueError),
    ],
    ids=["mapped", "unknown", "mapped-to-none", "not-a-pair"],
)
def test_error_hook_reads_the_map_at_call_time(monkeypatch, table, message, outcome):
    monkeypatch.setattr(quaywall, "_dseries_exception_map", table)
    hook = QuaywallAnalysis(io.BytesIO())._handle_execution_error
    if outcome is None:
        assert hook(message) is None
    elif isinstance(outcome, Exception):
        with pytest.raises(type(outcome)) as caught:
            hook(message)
        assert caught.value.args == outcome.args and caught.value.__cause__ is None
    else:
        with pytest.raises(outcome):
            hook(message)


def test_output_files_come_from_the_module_globals_at_call_time(monkeypatch):
    seen = []

    def fake_body(result_content, extension):
        seen.append((result_content, extension))
        return io.BytesIO(b"out")

    analysis = QuaywallAnalysis(io.BytesIO())
    monkeypatch.setattr(analysis, "_get_result_content", lambda: {"files": {}})
    monkeypatch.setattr(quaywall, "_get_dseries_file_body", fake_body)
    assert analysis.get_output_file(".sho").getvalue() == b"out"
    assert seen == [({"files": {}}, ".sho")]
