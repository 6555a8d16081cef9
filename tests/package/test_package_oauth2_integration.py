"""zervan.external.OAuth2Integration: a fresh access token of the app's integration."""

import pytest
from subprocess_support import run_json

from zervan import core, errors
from zervan.external import OAuth2Integration

PATH = "integrations/oauth2/{}/rotate_access_token/"


def test_each_call_rotates_the_token_with_the_jobs_token(api_env, monkeypatch):
    monkeypatch.setattr(core._Context, "job_token", "job-token-7")
    api_env.route_sequence("POST", PATH.format("drafta-integration"), [
        {"json": {"access_token": "first"}},
        {"json": {"access_token": "second"}},
    ])
    integration = OAuth2Integration("drafta-integration")
    assert [integration.get_access_token(), integration.get_access_token()] == ["first", "second"]
    assert [(r.method, r.path) for r in api_env.requests] == [("POST", PATH.format("drafta-integration"))] * 2
    assert api_env.requests[0].headers["Authorization"] == "Bearer job-token-7"


@pytest.mark.parametrize(
    ("status", "error"),
    [(403, errors.PermissionDeniedError), (404, errors.ResourceNotFoundError),
     (412, errors.PreconditionFailedError), (500, errors.InternalError)],
)
def test_the_clients_errors_pass_through(api_env, monkeypatch, status, error):
    monkeypatch.setattr(core._Context, "job_token", "job-token-7")
    api_env.route("POST", PATH.format("x"), status=status)
    with pytest.raises(error):
        OAuth2Integration("x").get_access_token()


def test_outside_an_app_without_a_token_nothing_is_sent(api_env):
    with pytest.raises(EnvironmentError, match="Token is not set"):
        OAuth2Integration("x").get_access_token()
    assert api_env.requests == []


def test_the_worker_modules_load_without_the_client_until_a_token_is_asked_for(run_python, api_env):
    api_env.route("POST", PATH.format("x"), json={"access_token": "t"})
    seen = run_json(run_python, f"""
        import json, sys
        import zervan.external, zervan.external.quaywall, zervan.external.framix.framix
        before = "zervan.cloudlink" in sys.modules
        from zervan import core
        core._Context.job_token = "job-token"
        token = zervan.external.OAuth2Integration("x").get_access_token()
        print(json.dumps({{"before": before, "after": "zervan.cloudlink" in sys.modules, "token": token}}))
    """)
    assert seen == {"before": False, "after": True, "token": "t"}
