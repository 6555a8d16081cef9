"""Loopback stand-in for the CAD vendor's cloud: its data-management and
object-storage REST endpoints, its AEC data model GraphQL endpoint and the object
store that serves signed downloads, all on one ``FakePlatform`` server.

Point the module's API classes at ``root`` (what ``_BASE_URL`` would be), script
the answers with the helpers below and inspect ``requests`` afterwards::

    with FakeVendor() as vendor:
        vendor.hubs({"id": "h1", "attributes": {"region": "EMEA"}})
        vendor.project("h1", "P")
        ...
        assert [r.path for r in vendor.requests] == ["/project/v1/hubs", ...]

GraphQL requests all go to one path, so their answers are scripted as a sequence
(``graphql``), in the order the client sends them.
"""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

from fake_platform import Answer, FakePlatform

__all__ = ["TOKEN", "FakeVendor", "aec_hubs_page", "element_groups", "vendor_addresses", "version_record"]

TOKEN = "tok-1"  # the bearer token the drafta tests send

GRAPHQL_PATH = "/aec/graphql"
STORE_PREFIX = "/store/"


def vendor_addresses(root: str) -> list[tuple[Any, str, str]]:
    """(owner, attribute, address) for each vendor base address of the drafta module,
    all under ``root``: set them to point the module at a fake vendor."""
    from zervan.external import drafta

    data_management = drafta._DataManagementAPI
    return [
        (data_management, "PROJECT_BASE_URL", root + "/project/v1"),
        (data_management, "DATA_BASE_URL", root + "/data/v1"),
        (data_management, "OSS_BASE_URL", root + "/oss/v2"),
        (drafta._AECDataModelAPI, "GRAPHQL_URL", root + "/aec/graphql"),
    ]


def aec_hubs_page(hub_ids: list[Any], cursor: str | None) -> dict:
    """One page of the AEC data model hubs query."""
    return {"data": {"hubs": {"results": [{"id": i} for i in hub_ids], "pagination": {"cursor": cursor}}}}


def element_groups(*records: Mapping[str, Any]) -> dict:
    """An answer of the element-groups query holding ``records``."""
    return {"data": {"elementGroupsByHub": {"results": list(records), "pagination": {"cursor": None}}}}


def version_record(urn: str, storage_href: str | None, **attributes: Any) -> dict:
    """A version record as the item tip's "data" holds it."""
    record: dict[str, Any] = {"type": "versions", "id": urn, "attributes": dict(attributes)}
    if storage_href is not None:
        record["relationships"] = {"storage": {"meta": {"link": {"href": storage_href}}}}
    return record


class FakeVendor(FakePlatform):
    """A FakePlatform with the vendor's routes and answers."""

    @property
    def root(self) -> str:
        """The base address of the fake API: scheme and host, no trailing "/"."""
        return self.base_url.rstrip("/")

    def hubs(self, *hubs: Mapping[str, Any], status: int = 200) -> None:
        self.route_absolute("GET", "/project/v1/hubs", status, json={"data": list(hubs)})

    def project(self, hub_id: str, project_id: str, status: int = 200, **answer: Any) -> None:
        if "json" not in answer and "body" not in answer:
            answer["json"] = {"data": {"id": project_id}}
        self.route_absolute("GET", f"/project/v1/hubs/{hub_id}/projects/{project_id}", status, **answer)

    def item_tip(self, project_id: str, item_id: str, data: Any = None, status: int = 200, **answer: Any) -> None:
        if "json" not in answer and "body" not in answer:
            answer["json"] = {"data": data}
        self.route_absolute("GET", f"/data/v1/projects/{project_id}/items/{item_id}/tip", status, **answer)

    def stored_object(self, bucket_key: str, object_key: str, content: bytes) -> str:
        """Stores ``content`` and answers its signed-download request; returns the
        object's storage address (the version record's "href")."""
        download = f"{STORE_PREFIX}{bucket_key}/{object_key}"
        self.route_absolute("GET", download, body=content)
        self.route_absolute(
            "GET",
            f"/oss/v2/buckets/{bucket_key}/objects/{object_key}/signeds3download",
            json={"status": "complete", "url": self.root + download + "?signature=s1"},
        )
        return f"{self.root}/oss/v2/buckets/{bucket_key}/objects/{object_key}"

    def graphql(self, *answers: Mapping[str, Any] | Answer) -> None:
        """Answers the next GraphQL requests with these JSON bodies (or Answers) in turn."""
        self.route_sequence(
            "POST",
            GRAPHQL_PATH,
            [a if isinstance(a, Answer) else {"json": a} for a in answers],
            absolute=True,
        )

    def graphql_requests(self) -> list[dict]:
        """The JSON bodies of the GraphQL requests received so far."""
        return [r.json() for r in self.requests if r.path == GRAPHQL_PATH]
