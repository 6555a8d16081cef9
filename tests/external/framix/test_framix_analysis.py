"""FramixAnalysis: a script job tagged "framix" over the loopback worker."""

import base64
import io

import pytest

from zervan import core
from zervan.external.framix.framix import FramixAnalysis


def b64(data):
    return base64.b64encode(data).decode()


def test_script_job_end_to_end(worker):
    worker.run = lambda job: {"results.txt": b"max moment 12.5"}
    analysis = FramixAnalysis(
        script=core.File.from_data("import framix\n"),
        files=[("model.fmx", io.BytesIO(b"\x00model"))],
        output_filenames=["results.txt", "log.txt"],
    )
    analysis.execute(timeout=120)

    assert worker.jobs == [{
        "program": "python",
        "version": 1,
        "content": {
            "integration": "framix",
            "script": b64(b"import framix\n"),
            "script_key": None,
            "files": [{"name": "model.fmx", "body": b64(b"\x00model")}],
            "output_filenames": ["results.txt", "log.txt"],
        },
    }]
    assert analysis.get_output_file("results.txt").getvalue() == b"max moment 12.5"
    assert analysis.get_output_file("results.txt", as_file=True).getvalue_binary() == b"max moment 12.5"
    assert analysis.get_output_file("log.txt") is None


def test_a_worker_script_is_chosen_by_its_key(worker):
    FramixAnalysis(script_key="nightly").execute(timeout=120)
    content = worker.jobs[0]["content"]
    assert (content["script"], content["script_key"]) == (None, "nightly")


@pytest.mark.parametrize(
    "kwargs",
    [{}, {"script": core.File.from_data("x"), "script_key": "nightly"}],
    ids=["neither", "both"],
)
def test_exactly_one_of_script_and_script_key(kwargs):
    with pytest.raises(ValueError, match="either `script` or `script_key`"):
        FramixAnalysis(**kwargs)
