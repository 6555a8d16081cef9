// Workspace: a snapshot of one workspace record with its app, app version and
// labels, and shortcuts that ask the client for what lies within the workspace.
#include <string>

#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

/// `<Record>._from_json(api, response_json=record)`, the record class read now.
py::object nested_record(rt::Call& call, const rt::Id& record_class, py::handle api, py::handle record) {
    // The record goes in by the keyword response_json, so the _from_json of each nested class must
    // name its second parameter exactly that, as Workspace's own signature below does.
    return rt::call_with({rt::getattr(call.global(record_class), "_from_json"_id), {api},
                         {{"response_json"_id, record}}});
}

/// The nested record, or None when the workspace has none (null or an empty object).
py::object optional_record(rt::Call& call, const rt::Id& record_class, py::handle api, py::handle record) {
    return rt::truthy(record) ? nested_record(call, record_class, api, record) : py::none();
}

// Builds the snapshot from its arguments by position. The indexes follow the __init__ signature in
// workspace_members: 0 is self, 1 the api, 2 to 8 the plain fields from id_ to is_archived, 9 the
// app, 10 the app version and 11 the labels. A parameter added or moved there shifts the numbers
// used here.
py::object workspace_init(rt::Call& call) {
    auto [self, api] = call.args<2>();
    // The seven names stand in the same order as the parameters id_ to is_archived. The first
    // attribute is called id although its parameter is id_, and the other methods here read it as
    // id.
    store(call, {&"id"_id, &"name"_id, &"description"_id, &"visibility"_id, &"created_at"_id, &"updated_at"_id,
                 &"is_archived"_id});
    rt::set_attr(self, "app"_id, optional_record(call, "App"_id, api, call[9]));
    rt::set_attr(self, "app_version"_id, optional_record(call, "AppVersion"_id, api, call[10]));
    // A fresh list is filled and stored, not the argument itself, so null or empty labels leave an
    // empty list and callers can loop over the attribute without testing for None.
    py::list labels;
    if (rt::truthy(call[11])) {
        for (py::handle label : rt::each(call[11])) {
            labels.append(nested_record(call, "Label"_id, api, label));
        }
    }
    rt::set_attr(self, "labels"_id, labels);
    return py::none();
}

// Formats id and name without quotes: for id 7 and name Demo the class name is followed by "(id=7,
// name=Demo)".
py::object workspace_repr(rt::Call& call) {
    py::handle self = call[0];
    py::object text = rt::concat({class_name(self), py::str("(id="), rt::format(rt::getattr(self, "id"_id)),
                                  py::str(", name="), rt::format(rt::getattr(self, "name"_id)), py::str(")")});
    // The marker comes after the closing parenthesis, so the text of an archived workspace is the
    // usual one plus " [Archived]".
    if (rt::truthy(rt::getattr(self, "is_archived"_id))) {
        return rt::concat({text, py::str(" [Archived]")});
    }
    return text;
}

// Hands over name and id as the only fields to compare. Two snapshots of one workspace that differ
// just in description, labels or archive flag are therefore not told apart by them. The class is
// looked up by name at each call.
py::object workspace_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    return fields_equal(self, other, call.global("Workspace"_id), {&"name"_id, &"id"_id});
}

// Turns a response dict into a constructor call: {"id": 5, "name": "Demo"} becomes id_=5 and
// name="Demo", with the api added. The remaining keys must match the __init__ parameters; unknown
// ones land in its **kwargs.
py::object workspace_from_json(rt::Call& call) {
    auto [cls, api, response_json] = call.args<3>();
    py::dict keywords;
    rt::set_item(keywords, "api"_id, api);
    // pop both reads the id and removes it from the caller's dict, so that dict can't be used for
    // a second call. It gets no default, so a dict without an id raises KeyError.
    rt::set_item(keywords, "id_"_id, rt::call_with({rt::getattr(response_json, "pop"_id), {"id"_id.get()}}));
    // This has to follow the pop: an "id" still in the response would be passed along as an extra
    // keyword beside id_.
    return rt::call(cls, py::tuple(), rt::merge_keywords(cls, keywords, response_json));
}

// --- shortcuts into the workspace -----------------------------------------------------

/// The client's method `name`, once the stored archive flag allows it.
py::object unarchived_client_method(rt::Call& call, const rt::Id& name) {
    // The flag is the one stored when the snapshot was made. No request is sent to refresh it, so
    // a workspace archived since then still passes, and one restored since then is still refused.
    py::handle self = call[0];
    if (rt::truthy(rt::getattr(self, "is_archived"_id))) {
        // Raised before the client's method is looked up, so the shortcuts that come through here
        // send nothing for an archived workspace.
        rt::raise(call.global("ResourceNotFoundError"_id),
                  "Workspace is archived. Cannot access resources within an archived workspace.");
    }
    return client_method(self, name);
}

// Unpacks the arguments in signature order but passes them on by keyword, so the order of the
// entries below doesn't matter while their names do. An entity_type_names of None is passed on as
// it is.
py::object workspace_get_root_entities(rt::Call& call) {
    auto [self, include_params, entity_type_names, privileged] = call.args<4>();
    // The archive check comes first; when it raises, nothing after it runs.
    py::object method = unarchived_client_method(call, "get_root_entities"_id);
    py::object id = rt::getattr(self, "id"_id);
    return rt::call_with({method, {},
                         {{"workspace_id"_id, id},
                          {"entity_type_names"_id, entity_type_names},
                          {"include_params"_id, include_params},
                          {"privileged"_id, privileged}}});
}

// Two ids are in play: id_ is the entity asked for and goes in by position, while id is this
// workspace's own and goes in as workspace_id.
py::object workspace_get_entity(rt::Call& call) {
    auto [self, id_, privileged] = call.args<3>();
    py::object method = unarchived_client_method(call, "get_entity"_id);
    py::object id = rt::getattr(self, "id"_id);
    return rt::call_with({method, {id_}, {{"privileged"_id, privileged}, {"workspace_id"_id, id}}});
}

// Takes no argument besides self, which is why it reads call[0] instead of unpacking.
py::object workspace_get_entity_types(rt::Call& call) {
    py::object method = unarchived_client_method(call, "get_entity_types"_id);
    py::object id = rt::getattr(call[0], "id"_id);
    return rt::call_with({method, {}, {{"workspace_id"_id, id}}});
}

// Works as workspace_get_entity does, with id_ naming the entity type, but has no privileged flag
// to pass on.
py::object workspace_get_entity_type(rt::Call& call) {
    auto [self, id_] = call.args<2>();
    py::object method = unarchived_client_method(call, "get_entity_type"_id);
    py::object id = rt::getattr(self, "id"_id);
    return rt::call_with({method, {id_}, {{"workspace_id"_id, id}}});
}

// Gets its method straight from client_method, not through unarchived_client_method, so the stored
// archive flag plays no part here. A timeout of None is passed on unchanged.
py::object workspace_entity_compute(rt::Call& call) {
    auto [self, entity_id, method_name, params, timeout] = call.args<5>();
    py::object method = client_method(self, "entity_compute"_id);
    py::object id = rt::getattr(self, "id"_id);
    return rt::call_with({method, {},
                         {{"workspace_id"_id, id},
                          {"entity_id"_id, entity_id},
                          {"method_name"_id, method_name},
                          {"params"_id, params},
                          {"timeout"_id, timeout}}});
}

// --- documentation --------------------------------------------------------------------

const std::string root_entities_head = std::string(" Get the root entities.\n\n") + kIncludeParamsLine +
                                       " root entities.\n" + kEntityTypeNamesLine;

// The leading std::string makes the joins work, since two character pointers can't be added. The
// text is a global because workspace_class takes a pointer to its characters.
const std::string workspace_doc = std::string(" ::version(v14.9.0)\n\n    ") + kDoNotInstantiate + R"(

    Can be used to fetch additional data within the given workspace.

    .. code-block:: python

        from zervan.cloudlink import API

        api = API(token=...)
        workspace = api.get_workspace(1)
        for entity in workspace.get_root_entities():
            print(entity.name)
        for entity_type in workspace.get_entity_types():
            print(entity_type.name)
    )";

// Each signature fixes the order in which its body sees the arguments, through call.args or
// call[i], so a signature and its body must change together. Parameters after the bare * can only
// be passed by keyword. The _from_json entry is a class method, so its first argument is the class
// to build.
const rt::Member workspace_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', id_: int, name: str, description: str, visibility: str, created_at: str, "
                  "updated_at: str, is_archived: bool, app: Optional[dict], app_version: Optional[dict], "
                  "labels: List[dict], **kwargs: Any)",
     .body = workspace_init,
     .doc = R"(
        :param api: API instance
        :param id_: unique ID of the workspace
        :param name: name of the workspace
        :param description: descriptive text of the content of the workspace
        :param visibility: visibility of the workspace (INTERNAL, PRIVATE, PUBLIC or DEVELOPMENT)
        :param created_at: timestamp of creation
        :param updated_at: timestamp of the last update
        :param is_archived: whether the workspace is archived
        :param app: app assigned to the workspace (can be None for a development workspace)
        :param app_version: published app version assigned to the workspace (can be None for a development
            workspace)
        :param labels: labels assigned to the workspace
        )"},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = workspace_repr},
    {.kind = Kind::Method, .name = "__eq__", .signature = "(self, other: object) -> bool", .body = workspace_eq},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, api: '_API', response_json: dict) -> 'Workspace'",
     .body = workspace_from_json},
    {.kind = Kind::Method,
     .name = "get_root_entities",
     .signature = "(self, *, include_params: bool = True, entity_type_names: List[str] = None, "
                  "privileged: bool = False) -> 'EntityList'",
     .body = workspace_get_root_entities,
     .doc_after = privileged_doc(root_entities_head.c_str())},
    {.kind = Kind::Method,
     .name = "get_entity",
     .signature = "(self, id_: int, privileged: bool = False) -> Entity",
     .body = workspace_get_entity,
     .doc_after = privileged_doc(" Get the entity with given id.\n\n:param id_: entity_id\n")},
    {.kind = Kind::Method,
     .name = "get_entity_types",
     .signature = "(self) -> 'EntityTypeList'",
     .body = workspace_get_entity_types,
     .doc_after = {.head = " Get the entity types in the workspace. "}},
    {.kind = Kind::Method,
     .name = "get_entity_type",
     .signature = "(self, id_: int) -> EntityType",
     .body = workspace_get_entity_type,
     .doc_after = {.head = " Get the entity type with given id in the workspace. "}},
    {.kind = Kind::Method,
     .name = "entity_compute",
     .signature = "(self, *, entity_id: int, method_name: str, params: Union[dict, Munch], "
                  "timeout: int = None) -> dict",
     .body = workspace_entity_compute,
     .doc = R"( ::version(v14.12.0)

        Run a callable entity controller method (view-method, button-method, step-method or preprocess-method) and
        return the result.

        :param entity_id: id of the entity on which the method is run.
        :param method_name: name of the controller method to run.
        :param params: params to call the method with.
        :param timeout: maximum duration of the job, after which it will time out.
        :return: the return value of the controller method.
        )"},
};

}  // namespace

// Reads workspace_doc.c_str() when it is initialised. Globals of one source file are initialised
// from top to bottom, so the string has to stay defined above this line.
const rt::ClassDef workspace_class{.name = "Workspace", .doc = workspace_doc.c_str(), .members = workspace_members};

}  // namespace zervan::cloudlink
