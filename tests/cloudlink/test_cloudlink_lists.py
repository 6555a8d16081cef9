"""The paged list views: construction, len(), indexing and walks, and what they ask of the client."""

import pytest
from recording_client import RecordingClient, page_of

import zervan.cloudlink as cl

ORIGIN_STEPS = [("origin", False)]


def resolved(client, entity_id):
    return cl._ResolvedEntity(client, f"e{entity_id}", entity_id, cl.EntityType(client, 1, "Part"), {"i": entity_id})


def entity_items(client, n):
    return [resolved(client, i) for i in range(n)]


def plain_items(client, n):
    return [f"item{i}" for i in range(n)]


def children_kwargs(include, limit, offset, entity_id=10):
    return {"workspace_id": 3, "entity_id": entity_id, "entity_type_names": None, "include_params": include,
            "privileged": True, "limit": limit, "offset": offset}


# id, the view made on a client, the read that serves its pages, the items it pages,
# the keywords of one page request, and include_params for (len, index and walk).
def view_case(make, read, items, kwargs, includes, id):
    return pytest.param((make, read, items, kwargs, includes), id=id)


VIEWS = [
    view_case(
        lambda c: cl.Entity(c, 3, 10, list(ORIGIN_STEPS)).children(privileged=True),
        "_request_children_entities", entity_items, children_kwargs, (False, True), id="children"),
    view_case(
        lambda c: cl.Entity(c, 3, 10, list(ORIGIN_STEPS)).siblings(include_params=False, privileged=True),
        "_request_sibling_entities", entity_items, children_kwargs, (False, False), id="siblings"),
    view_case(
        lambda c: cl.EntityList(c, 3, "root", None, ["Beam"], True),
        "_request_root_entities", entity_items,
        lambda include, limit, offset: {"workspace_id": 3, "entity_type_names": ["Beam"], "include_params": include,
                                        "privileged": False, "limit": limit, "offset": offset},
        (False, True), id="root"),
    view_case(
        lambda c: cl.EntityList(c, 3, "types", None, ["Beam", "Column"], True, privileged=True),
        "_request_entities_by_type", entity_items,
        lambda include, limit, offset: {"workspace_id": 3, "entity_type_id": 7, "include_params": include,
                                        "privileged": True, "limit": limit, "offset": offset},
        (False, True), id="types"),
    view_case(
        lambda c: cl.Entity(c, 3, 10, [("origin", True)]).revisions(),
        "_request_entity_revisions", plain_items,
        lambda include, limit, offset: {"workspace_id": 3, "entity_id": 10, "include_params": include,
                                        "privileged": True, "limit": limit, "offset": offset},
        (False, True), id="revisions"),
    view_case(
        lambda c: cl.EntityTypeList(c, 3),
        "_request_entity_types", plain_items,
        lambda include, limit, offset: {"workspace_id": 3, "limit": limit, "offset": offset},
        None, id="entity-types"),
    view_case(
        lambda c: cl.WorkspaceList(c),
        "_request_workspaces", plain_items,
        lambda include, limit, offset: {"limit": limit, "offset": offset, "include_archived": False,
                                        "app_name": None},
        None, id="workspaces"),
    view_case(
        lambda c: cl.WorkspaceList(c, "Bridge", include_archived=True),
        "_request_workspaces", plain_items,
        lambda include, limit, offset: {"limit": limit, "offset": offset, "include_archived": True,
                                        "app_name": "Bridge"},
        None, id="workspaces-filtered"),
]


class View:
    """One view over `n` items served by a recording client."""

    def __init__(self, make, read, items, kwargs, includes, n, count=None):
        self.client = RecordingClient(_request_entity_type_id=7)
        self.items = items(self.client, n)
        self.client.answers[read] = page_of(self.items, count)
        self.view = make(self.client)
        self.read, self.kwargs, self.includes = read, kwargs, includes

    def pages(self):
        """The page requests sent, as (limit, offset), after checking their full shape."""
        sent = []
        for name, args, kwargs in self.client.calls:
            if name != self.read:
                continue
            assert args == ()
            include = kwargs.get("include_params")
            assert kwargs == self.kwargs(include, kwargs["limit"], kwargs["offset"])
            assert list(kwargs) == list(self.kwargs(include, 0, 0))
            sent.append((kwargs["limit"], kwargs["offset"], include))
        return sent

    def handed_out(self, item, source):
        if isinstance(source, cl._ResolvedEntity):
            assert type(item) is cl.Entity
            assert item._resolved is source and item._operations == [("origin", False)]
            assert (item._api, item._workspace_id, item.id) == (self.client, 3, source.id)
            return True
        return item is source

    @property
    def length_include(self):
        return self.includes[0] if self.includes else None

    @property
    def item_include(self):
        return self.includes[1] if self.includes else None


@pytest.fixture(params=VIEWS)
def make_view(request):
    return lambda n, count=None: View(*request.param, n, count)


# -- the family ----------------------------------------------------------------------


def test_making_a_view_sends_nothing(make_view):
    assert make_view(3).client.calls == []


def test_len_asks_for_one_element(make_view):
    view = make_view(250)
    assert len(view.view) == 250
    assert bool(view.view) is True
    assert view.pages() == [(1, 0, view.length_include)] * 2


def expected_pages(view, offsets):
    """Index accesses: "len" for the length request, else the offset of a one-element page."""
    return [(1, 0, view.length_include) if offset == "len" else (1, offset, view.item_include) for offset in offsets]


@pytest.mark.parametrize(
    ("index", "position", "offsets"),
    [
        pytest.param(0, 0, [0], id="first"),
        pytest.param(2, 2, [2], id="last"),
        pytest.param(True, 1, [1], id="bool-is-an-int"),
        pytest.param(-1, 2, ["len", 2], id="minus-one"),
        pytest.param(-3, 0, ["len", 0], id="minus-n"),
    ],
)
def test_index(make_view, index, position, offsets):
    view = make_view(3)
    assert view.handed_out(view.view[index], view.items[position])
    assert view.pages() == expected_pages(view, offsets)


@pytest.mark.parametrize(
    ("n", "index", "offsets"),
    [
        pytest.param(3, 3, [3], id="n"),
        pytest.param(3, 10, [10], id="beyond"),
        pytest.param(3, -4, ["len"], id="minus-n-minus-one"),
        pytest.param(0, 0, [0], id="empty-first"),
        pytest.param(0, -1, ["len"], id="empty-last"),
    ],
)
def test_index_out_of_range(make_view, n, index, offsets):
    view = make_view(n)
    with pytest.raises(IndexError) as info:
        view.view[index]
    assert str(info.value) == "list index out of range"
    assert view.pages() == expected_pages(view, offsets)


def test_short_page_below_the_count_is_out_of_range(make_view):
    view = make_view(2, count=5)
    with pytest.raises(IndexError, match="list index out of range"):
        view.view[3]


@pytest.mark.parametrize(("index", "type_name"), [("1", "str"), (slice(0, 2), "slice"), (1.0, "float"),
                                                  (None, "NoneType")])
def test_index_that_is_not_an_int(make_view, index, type_name):
    view = make_view(3)
    with pytest.raises(TypeError) as info:
        view.view[index]
    assert str(info.value) == f"list indices must be integers, not {type_name}"
    assert view.client.calls == []


@pytest.mark.parametrize(
    ("n", "count", "taken", "offsets"),
    [
        pytest.param(250, None, None, [0, 100, 200], id="250-in-three-pages"),
        pytest.param(200, None, None, [0, 100], id="exactly-two-pages"),
        pytest.param(0, None, None, [0], id="empty"),
        pytest.param(250, None, 1, [0], id="consumer-stops-after-one"),
        pytest.param(250, None, 101, [0, 100], id="next-page-only-when-needed"),
        pytest.param(150, 1000, None, [0, 100, 200], id="stops-at-an-empty-page"),
    ],
)
def test_walk(make_view, n, count, taken, offsets):
    view = make_view(n, count)
    walk = iter(view.view)
    assert view.client.calls == []
    got = [item for _, item in zip(range(taken or 10**6), walk)]
    assert len(got) == (taken or n)
    assert all(view.handed_out(item, source) for item, source in zip(got, view.items))
    assert view.pages() == [(100, offset, view.item_include) for offset in offsets]


def test_every_walk_starts_again(make_view):
    view = make_view(3)
    for _ in range(2):
        assert len([item for item in view.view]) == 3
    assert [offset for _, offset, _ in view.pages()] == [0, 0]


# -- EntityList ------------------------------------------------------------------

ORIGIN_MESSAGE = "Invalid combination: origin is None if and only if relation == 'root' | 'types'"
NAMES_MESSAGE = "Invalid combination: entity_type_names must be set if relation == 'types'"


@pytest.mark.parametrize(
    ("relation", "origin", "names", "message"),
    [
        ("root", "origin", None, ORIGIN_MESSAGE),
        ("root", 0, None, ORIGIN_MESSAGE),
        ("children", None, None, ORIGIN_MESSAGE),
        ("siblings", None, ["Beam"], ORIGIN_MESSAGE),
        ("types", "origin", None, ORIGIN_MESSAGE),
        ("types", None, None, NAMES_MESSAGE),
        ("types", None, [], NAMES_MESSAGE),
    ],
)
def test_entity_list_refuses_bad_combinations(relation, origin, names, message):
    with pytest.raises(TypeError) as info:
        cl.EntityList(RecordingClient(), 3, relation, origin, names, True)
    assert str(info.value) == message


def test_entity_list_stores_its_arguments_as_given():
    names = ["Beam"]
    view = cl.EntityList("api", 3, "root", None, names, False, privileged=True)
    assert vars(view) == {"_api": "api", "_workspace_id": 3, "_relation": "root", "_origin": None,
                          "_entity_type_names": names, "_include_params": False, "_privileged": True}
    assert list(vars(view)) == ["_api", "_workspace_id", "_relation", "_origin", "_include_params",
                                "_entity_type_names", "_privileged"]
    assert view._entity_type_names is names


def test_unknown_relation_fails_at_first_use():
    view = cl.EntityList(RecordingClient(), 3, "parent", "origin", None, True)
    for use in (len, lambda v: v[0], lambda v: next(iter(v))):
        with pytest.raises(NotImplementedError):
            use(view)


def test_types_view_looks_the_first_name_up_at_every_page():
    client = RecordingClient(_request_entity_type_id=7, _request_entities_by_type=page_of(entity_items(None, 150)))
    view = cl.EntityList(client, 3, "types", None, ["Beam", "Column"], True)
    assert len([entity for entity in view]) == 150
    assert client.names() == ["_request_entity_type_id", "_request_entities_by_type"] * 2
    assert client.calls[0] == ("_request_entity_type_id", (3, "Beam"), {})


def test_origin_with_parent_steps_is_resolved_for_its_id():
    parent = cl._ResolvedEntity(None, "p", 20, None)
    client = RecordingClient(_request_parent_entity=parent, _request_children_entities=(0, []))
    origin = cl.Entity(client, 3, 10, [("origin", False), ("parent", False)])
    assert len(origin.children()) == 0
    assert client.names() == ["_request_parent_entity", "_request_children_entities"]
    assert client.calls[1][2]["entity_id"] == 20


def test_iteration_takes_include_params_when_the_walk_starts():
    client = RecordingClient(_request_root_entities=page_of(entity_items(None, 1)))
    view = cl.EntityList(client, 3, "root", None, None, True)
    walk = iter(view)
    view._include_params = False
    list(walk)
    assert client.calls[0][2]["include_params"] is True


def test_entity_list_items_come_from_the_module_class(monkeypatch):
    client = RecordingClient(_request_root_entities=(1, ["r"]))
    monkeypatch.setattr(cl, "Entity", type("Stand", (), {"_from_resolved": classmethod(
        lambda cls, resolved, *, workspace_id: ("handle", resolved, workspace_id))}))
    assert cl.EntityList(client, 3, "root", None, None, True)._resolve(include_params=True, limit=1, offset=0) == (
        1, [("handle", "r", 3)])


def test_page_that_is_not_a_pair_is_a_value_error():
    client = RecordingClient(_request_root_entities=(1, [], "extra"))
    with pytest.raises(ValueError, match="too many values to unpack"):
        len(cl.EntityList(client, 3, "root", None, None, True))


# -- the other three -------------------------------------------------------------


def test_revision_resolve_asks_for_params_unless_told_otherwise():
    client = RecordingClient(_request_entity_revisions=(0, []))
    view = cl.Entity(client, 3, 10, list(ORIGIN_STEPS)).revisions()
    view._resolve(limit=1, offset=0)
    view._resolve(limit=1, offset=0, include_params=False, unknown=1)
    assert [kw["include_params"] for _, _, kw in client.calls] == [True, False]


def test_workspace_list_keeps_its_filters_in_a_new_dict():
    view = cl.WorkspaceList("api")
    assert vars(view) == {"_api": "api", "_filters": {"app_name": None, "include_archived": False}}
    assert list(view._filters) == ["app_name", "include_archived"]


def test_workspace_walk_takes_a_copy_of_the_filters():
    client = RecordingClient(_request_workspaces=page_of(["w"]))
    view = cl.WorkspaceList(client, "Bridge")
    walk = iter(view)
    view._filters["app_name"] = "Other"
    list(walk)
    assert client.calls[0][2]["app_name"] == "Bridge"


def test_workspace_resolve_ignores_unknown_keywords():
    client = RecordingClient(_request_workspaces=(0, []))
    cl.WorkspaceList(client)._resolve(limit=5, offset=10, colour="red")
    assert client.calls == [("_request_workspaces", (), {"limit": 5, "offset": 10, "include_archived": False,
                                                         "app_name": None})]


@pytest.mark.parametrize(
    ("make", "read"),
    [(lambda c: cl.EntityTypeList(c, 3), "_request_entity_types"),
     (lambda c: cl.WorkspaceList(c), "_request_workspaces")],
    ids=["entity-types", "workspaces"],
)
def test_client_errors_pass_through(make, read):
    error = LookupError("refused")

    def refuse(**kwargs):
        raise error

    view = make(RecordingClient(**{read: refuse}))
    walk = iter(view)
    with pytest.raises(LookupError) as info:
        next(walk)
    assert info.value is error
