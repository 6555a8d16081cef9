import os
import subprocess
import sys

import pytest
import requests

from zervan import errors

MESSAGE_ERRORS = [
    errors.EntityNotFoundError,
    errors.InternalError,
    errors.EntityCreateError,
    errors.EntityDeleteError,
    errors.EntityReviseError,
    errors.ResourceNotFoundError,
    errors.PermissionDeniedError,
    errors.ComputeError,
    errors.BadRequestError,
    errors.PreconditionFailedError,
    errors.WordFileError,
    errors.ExecutionError,
    errors.WorkerSessionError,
    errors.WorkerSessionAttachError,
]


@pytest.mark.parametrize("error_type", MESSAGE_ERRORS, ids=lambda t: t.__name__)
def test_error_carries_message_and_is_caught_by_common_base(error_type):
    with pytest.raises(errors.ZervanError) as caught:
        raise error_type("entity 42 is gone")
    assert type(caught.value) is error_type
    assert str(caught.value) == "entity 42 is gone"
    assert caught.value.args == ("entity 42 is gone",)


def test_error_types_are_distinct():
    assert len(set(MESSAGE_ERRORS)) == len(MESSAGE_ERRORS)
    for error_type in MESSAGE_ERRORS:
        others = [t for t in MESSAGE_ERRORS if t is not error_type]
        assert not any(issubclass(error_type, other) for other in others)


def test_internal_error_raises_bare():
    with pytest.raises(errors.InternalError) as caught:
        raise errors.InternalError
    assert caught.value.args == ()
    assert isinstance(caught.value, errors.ZervanError)


def test_base_is_an_ordinary_exception():
    assert issubclass(errors.ZervanError, Exception)


def test_vendored_requests_exceptions_are_the_installed_classes():
    import zervan._vendor.requests.exceptions as vendored
    import zervan._vendor.requests as vendored_requests

    assert vendored.HTTPError is requests.exceptions.HTTPError
    assert vendored_requests.exceptions is vendored
    assert vendored_requests.Session is requests.Session
    for name, value in vars(requests.exceptions).items():
        if isinstance(value, type) and issubclass(value, BaseException) and not name.startswith("_"):
            assert getattr(vendored, name) is value, name


def test_vendored_requests_does_not_load_requests_twice():
    import zervan._vendor.requests.exceptions  # noqa: F401

    assert not any(
        name.startswith("zervan._vendor.requests.") and name != "zervan._vendor.requests.exceptions"
        for name in sys.modules
    )


def test_importing_the_package_loads_no_submodule():
    code = "import sys, zervan; print(sorted(m for m in sys.modules if m.startswith('zervan.')))"
    out = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        check=True,
        env={**os.environ, "PYTHONPATH": os.path.dirname(os.path.dirname(errors.__file__))},
    )
    assert out.stdout.strip() == "[]"
