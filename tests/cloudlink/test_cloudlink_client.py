"""Building API clients: host and token resolution, token type and destruction."""

import collections
import gc
import sys

import pytest

from zervan.core import _get_requests_headers

ENV_VARS = ("ZERVAN_API_ENDPOINT", "API_HOST")


class RecordingEnviron(dict):
    """An os.environ stand-in that remembers which variables were looked up."""

    def __init__(self, values):
        super().__init__(values)
        self.read = []

    def __getitem__(self, key):
        self.read.append(key)
        return super().__getitem__(key)


@pytest.fixture
def environ(cl, monkeypatch):
    """Install a recording environment: ``environ({...})`` returns it."""

    def install(values):
        fake = RecordingEnviron(values)
        monkeypatch.setattr(cl.os, "environ", fake)
        return fake

    return install


@pytest.fixture
def job_token(ctx, monkeypatch):
    def set_token(value):
        monkeypatch.setattr(ctx, "job_token", value)

    return set_token


# -- host ----------------------------------------------------------------------

BOTH_VARS = {"ZERVAN_API_ENDPOINT": "http://z.example/api", "API_HOST": "http://h.example/api/"}


@pytest.mark.parametrize(
    ("environment", "variables", "host", "read"),
    [
        pytest.param("x.example", BOTH_VARS, "https://x.example/api/", [], id="argument-wins"),
        pytest.param("x.example/", {}, "https://x.example/api/", [], id="trailing-slash"),
        pytest.param("/x.exa/mple//", {}, "https://x.example/api/", [], id="inner-slashes-joined"),
        pytest.param("x.example:8443", {}, "https://x.example:8443/api/", [], id="port"),
        pytest.param("x.example:8443/", {}, "https://x.example:8443/api/", [], id="port-slash"),
        pytest.param("10.0.0.7", {}, "https://10.0.0.7/api/", [], id="address"),
        pytest.param("Prod-1.X.example", {}, "https://Prod-1.X.example/api/", [], id="case-kept"),
        pytest.param(None, BOTH_VARS, "http://z.example/api/", ["ZERVAN_API_ENDPOINT"], id="endpoint-var"),
        pytest.param("", BOTH_VARS, "http://z.example/api/", ["ZERVAN_API_ENDPOINT"], id="empty-argument"),
        pytest.param(0, BOTH_VARS, "http://z.example/api/", ["ZERVAN_API_ENDPOINT"], id="falsy-argument"),
        pytest.param(
            None, {"ZERVAN_API_ENDPOINT": "", "API_HOST": "http://h.example/"}, "/",
            ["ZERVAN_API_ENDPOINT"], id="empty-endpoint-still-set",
        ),
        pytest.param(
            None, {"API_HOST": "http://h.example/api"}, "http://h.example/api/",
            ["ZERVAN_API_ENDPOINT", "API_HOST"], id="api-host-fallback",
        ),
        pytest.param(
            None, {"API_HOST": ""}, "/", ["ZERVAN_API_ENDPOINT", "API_HOST"], id="empty-api-host",
        ),
    ],
)
def test_host_resolution(cl, environ, environment, variables, host, read):
    fake = environ(variables)
    client = cl.API(environment, "tok")
    assert client.host == host
    assert fake.read == read


@pytest.mark.parametrize(
    "environment",
    [
        "https://x.example",
        "http://x.example/api",
        "user@x.example",
        "x.example?a=1",
        "x.example#top",
        "/",
        "///",
        "x.example:",
        "x.example:abc",
        "x.example:8443:1",
        "x.example:-1",
        ":8443",
        "x example",
        "x_example",
        " x.example",
        "x.example\n",
        "[::1]",
        "bücher.example",
        "ｘ.example",  # full-width letter
        "x.example:٨٠",  # Arabic-Indic digits
    ],
)
def test_environment_must_be_a_host_with_optional_port(cl, environ, job_token, environment):
    environ(BOTH_VARS)
    job_token("jt")
    with pytest.raises(ValueError, match="`environment`"):
        cl.API(environment, "tok")


def test_bad_environment_is_reported_before_a_missing_token(cl, environ):
    environ({})
    with pytest.raises(ValueError, match="`environment`"):
        cl.API("https://x.example")


def test_truthy_environment_without_replace_propagates_attribute_error(cl, environ):
    environ(BOTH_VARS)
    with pytest.raises(AttributeError, match="replace"):
        cl.API(5, "tok")


def test_missing_environment_chains_the_api_host_key_error(cl, environ, job_token):
    environ({})
    job_token("jt")
    with pytest.raises(EnvironmentError, match="^Environment is not set$") as info:
        cl.API()
    assert type(info.value) is OSError
    cause = info.value.__cause__
    assert isinstance(cause, KeyError) and cause.args == ("API_HOST",)


def test_host_is_resolved_before_the_token(cl, environ):
    environ({})
    with pytest.raises(OSError, match="^Environment is not set$"):
        cl.API()


# -- token ---------------------------------------------------------------------


@pytest.mark.parametrize(
    ("token", "job", "expected"),
    [
        pytest.param("tok", "jt", "tok", id="argument-wins"),
        pytest.param(None, "jt", "jt", id="job-token"),
        pytest.param("", "jt", "jt", id="empty-argument-uses-job-token"),
        pytest.param("", "", "", id="empty-job-token-accepted"),
        pytest.param(None, "", "", id="no-argument-empty-job-token"),
    ],
)
def test_token_resolution(cl, environ, job_token, token, job, expected):
    environ({})
    job_token(job)
    client = cl.API("x.example", token)
    assert client._token == expected
    assert client._headers == _get_requests_headers(expected)


@pytest.mark.parametrize("token", [None, ""])
def test_missing_token_raises_without_cause(cl, environ, job_token, token):
    environ({})
    job_token(None)
    with pytest.raises(EnvironmentError, match="^Token is not set$") as info:
        cl.API("x.example", token)
    assert info.value.__cause__ is None
    assert info.value.__context__ is None


def test_token_the_header_helper_rejects_propagates(cl, environ):
    environ({})
    with pytest.raises(TypeError):
        cl.API("x.example", 12345)


def test_keyword_construction(cl, environ):
    environ({})
    client = cl.API(token="tok", environment="x.example")
    assert (client.host, client._token) == ("https://x.example/api/", "tok")


# -- the client object ---------------------------------------------------------


def test_client_holds_exactly_headers_host_token(cl, environ):
    environ({})
    client = cl.API("x.example", "tok")
    assert list(vars(client)) == ["_headers", "host", "_token"]
    assert client._headers == _get_requests_headers("tok")
    assert type(client) is cl.API


def test_base_client_stores_its_arguments_unchecked(cl):
    client = cl._API("tok", 5)
    assert vars(client) == {"_headers": _get_requests_headers("tok"), "host": 5, "_token": "tok"}
    by_keyword = cl._API(host="no slash", token="tok")
    assert by_keyword.host == "no slash"
    with pytest.raises(TypeError):
        cl._API("tok")


def test_api_keeps_its_base_when_the_module_name_is_rebound(cl, environ, monkeypatch):
    environ({})
    monkeypatch.setattr(cl, "_API", None)
    assert cl.API("x.example", "tok").host == "https://x.example/api/"


def test_subclass_of_api_constructs(cl, environ):
    environ({})

    class Client(cl.API):
        pass

    client = Client("x.example", "tok")
    assert list(vars(client)) == ["_headers", "host", "_token"]


@pytest.mark.parametrize(
    ("token", "kind"),
    [
        ("zrvn_abc", "zrvn_access_token"),
        ("zrvn", "zrvn_access_token"),
        ("ZRVN_abc", "app_token"),
        ("Zrvn_abc", "app_token"),
        ("zrv", "app_token"),
        ("xzrvn", "app_token"),
        (" zrvn", "app_token"),
        ("", "app_token"),
    ],
)
def test_token_type(cl, token, kind):
    assert cl._API(token, "h/")._token_type == kind


def test_token_type_follows_the_current_token(cl):
    client = cl._API("app", "h/")
    client._token = "zrvn_later"
    assert client._token_type == "zrvn_access_token"
    with pytest.raises(AttributeError):
        client._token_type = "app_token"


# -- destruction ---------------------------------------------------------------


@pytest.mark.parametrize(
    ("job", "cleared"),
    [(None, True), ("", True), ("jt", False)],
)
def test_dropping_a_client_clears_the_cache_only_outside_a_job(cl, ctx, job_token, job, cleared):
    ctx.api_local_cache["api-memoize-other"] = "made through another client"
    job_token(job)
    client = cl._API("tok", "h/")
    del client
    gc.collect()
    assert len(ctx.api_local_cache) == (0 if cleared else 1)


def test_dropping_a_client_clears_the_cache_the_context_names_now(cl, ctx, monkeypatch):
    original = ctx.api_local_cache
    original["kept"] = 1
    replacement = collections.OrderedDict(gone=2)
    monkeypatch.setattr(ctx, "api_local_cache", replacement)
    client = cl._API("tok", "h/")
    del client
    assert len(replacement) == 0
    assert dict(original) == {"kept": 1}


def test_errors_in_del_are_reported_as_unraisable(cl, ctx, monkeypatch):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    client = cl._API("tok", "h/")
    monkeypatch.delattr(ctx, "job_token")
    del client  # must not raise here
    assert len(seen) == 1
    assert seen[0].exc_type is AttributeError
    assert "job_token" in str(seen[0].exc_value)


def test_del_returns_none_and_ignores_the_client_state(cl, ctx):
    client = cl._API("tok", "h/")
    ctx.api_local_cache["k"] = 1
    for name in ("_headers", "host", "_token"):
        delattr(client, name)
    assert client.__del__() is None
    assert len(ctx.api_local_cache) == 0

