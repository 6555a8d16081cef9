"""Bad input gets the error that the same code written in Python gives: the same
exception type with the same args, raised before anything is sent.

A lone surrogate is what Python puts in a str for a byte that is not UTF-8 (from a
process environment or a file name, say); such a text has no UTF-8 form. Where the
Python code encodes the text (`urllib.parse.quote` for a path segment, requests for a
query value, http.client for a header), the call raises that encoder's
UnicodeEncodeError; where it only looks at the text (the host check of `environment`),
the call raises its own error.
"""

from __future__ import annotations

import pytest
from fake_vendor import vendor_addresses

import zervan.cloudlink as cl
from zervan.external import drafta

ENVIRONMENT = "`environment` must be a host name with an optional port, such as 'x.example' or 'x.example:8443', not "


def no_utf8(text: str, at: int) -> UnicodeEncodeError:
    """What `text.encode()` raises for the lone surrogate at index `at`."""
    return UnicodeEncodeError("utf-8", text, at, at + 1, "surrogates not allowed")


def no_segment(text: str) -> ValueError:
    return ValueError(f"{text!r} cannot be used as a segment of a URL path")


BAD_INPUT = [
    # `environment`: once the "/" are removed, a host name with an optional port, else
    # ValueError naming `environment`. A host name is ASCII, so text with no UTF-8 form
    # is refused as any other non-ASCII text is.
    pytest.param(lambda api: cl.API("\ud800", "tok"), ValueError(ENVIRONMENT + "'\\ud800'"),
                 id="environment-surrogate"),
    pytest.param(lambda api: cl.API("x.example\udfff", "tok"), ValueError(ENVIRONMENT + "'x.example\\udfff'"),
                 id="environment-host-then-surrogate"),
    pytest.param(lambda api: cl.API("x.example:\ud800", "tok"), ValueError(ENVIRONMENT + "'x.example:\\ud800'"),
                 id="environment-surrogate-port"),
    pytest.param(lambda api: cl.API("b\u00fccher.example", "tok"), ValueError(ENVIRONMENT + "'b\u00fccher.example'"),
                 id="environment-non-ascii"),
    # Ids in a platform path: `quote(format(value, ""), safe="")`, which encodes the text.
    pytest.param(lambda api: api.delete_entity(7, workspace_id="w\ud800"), no_utf8("w\ud800", 1),
                 id="path-workspace-id"),
    pytest.param(lambda api: api.rename_entity("e\ud800", "n", workspace_id=3), no_utf8("e\ud800", 1),
                 id="path-entity-id"),
    pytest.param(lambda api: api.create_child_entity("\ud800", "Beam", "Child", workspace_id=3), no_utf8("\ud800", 0),
                 id="path-parent-entity-id"),
    pytest.param(lambda api: api._request_entity_type(workspace_id=3, entity_type_id="t\ud800"),
                 no_utf8("t\ud800", 1), id="path-entity-type-id"),
    pytest.param(lambda api: api._get_file_by_source_id(workspace_id=3, source_id="s\ud800"),
                 no_utf8("s\ud800", 1), id="path-source-id"),
    pytest.param(lambda api: api._get_job("j\ud800"), no_utf8("j\ud800", 1), id="path-job-id"),
    pytest.param(lambda api: api._update_conversation_exchange("m", workspace_id=3, entity_id=4, exchange_id="x\ud800"),
                 no_utf8("x\ud800", 1), id="path-exchange-id"),
    pytest.param(lambda api: api._oauth2_integration_rotate_access_token("g\ud800"), no_utf8("g\ud800", 1),
                 id="path-integration-name"),
    # Ids in a vendor path: `quote(unquote_to_bytes(text).decode(), safe="")`, whose
    # first step encodes the text as written, escapes and all.
    pytest.param(lambda api: drafta._DataManagementAPI.get_item_tip(project_id="P1", item_id="I%41\ud800",
                                                                    access_token="tok"),
                 no_utf8("I%41\ud800", 4), id="vendor-path-item-id"),
    # The vendor's bearer header: the check for control characters goes by character,
    # and http.client encodes the header as latin-1 when the request is sent.
    pytest.param(lambda api: drafta._DataManagementAPI.get_hubs(access_token="tok\ud800"),
                 UnicodeEncodeError("latin-1", "Bearer tok\ud800", 10, 11, "ordinal not in range(256)"),
                 id="vendor-bearer-token"),
    # Query values: requests encodes each one as it builds the URL.
    pytest.param(lambda api: api._request_apps(limit=1, offset=0, search="s\ud800"), no_utf8("s\ud800", 1),
                 id="query-search"),
    pytest.param(lambda api: api._request_children_entities(workspace_id=3, entity_id=7, entity_type_names=["B\ud800"],
                                                            include_params=True, privileged=False, limit=1, offset=0),
                 no_utf8("B\ud800", 1), id="query-entity-type-names"),
    # set_entity_params builds its URL after the blacklist test and before it
    # serialises the params, so a bad id is reported before bad params.
    pytest.param(lambda api: api.set_entity_params("", {1: 2}, workspace_id=3), no_segment(""),
                 id="order-empty-id-before-a-key-that-is-not-text"),
    pytest.param(lambda api: api.set_entity_params("..", {"f": float("nan")}, workspace_id=3), no_segment(".."),
                 id="order-dot-dot-id-before-nan"),
    pytest.param(lambda api: api.set_entity_params(7, {1: 2}, workspace_id="\ud800"), no_utf8("\ud800", 0),
                 id="order-surrogate-workspace-before-a-key-that-is-not-text"),
]


@pytest.fixture
def api(api_env, monkeypatch):
    """An app-token client; the vendor's addresses point at the same loopback server."""
    for owner, name, address in vendor_addresses(api_env.base_url.rstrip("/")):
        monkeypatch.setattr(owner, name, address)
    # create_child_entity looks its entity type up before it builds its URL.
    monkeypatch.setattr(cl._API, "_request_entity_type_id", lambda self, workspace_id, name: 11)
    return cl.API(token="app-tok")


@pytest.mark.parametrize(("call", "expected"), BAD_INPUT)
def test_bad_input_gets_the_error_python_gives(api, api_env, call, expected):
    with pytest.raises(Exception) as raised:
        call(api)
    assert type(raised.value) is type(expected)
    assert raised.value.args == expected.args
    assert api_env.requests == []
