// Workspace: a snapshot of one workspace record with its app, app version and
// labels, and shortcuts that ask the client for what lies within the workspace.
#include <string>

#include "cloudlink/definitions.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

namespace {

using rt::Kind;

constinit rt::Id k_AppVersion{"AppVersion"};
constinit rt::Id k_Label{"Label"};
constinit rt::Id k_visibility{"visibility"};
constinit rt::Id k_updated_at{"updated_at"};
constinit rt::Id k_is_archived{"is_archived"};
constinit rt::Id k_app{"app"};
constinit rt::Id k_app_version{"app_version"};
constinit rt::Id k_labels{"labels"};
constinit rt::Id k_get_root_entities{"get_root_entities"};
constinit rt::Id k_get_entity_types{"get_entity_types"};
constinit rt::Id k_get_entity_type{"get_entity_type"};
constinit rt::Id k_kw_response_json{"response_json"};
constinit rt::Id k_kw_id{"id_"};

/// `<Record>._from_json(api, response_json=record)`, the record class read now.
py::object nested_record(rt::Call& call, const rt::Id& record_class, py::handle api, py::handle record) {
    return rt::call_with(rt::getattr(call.global(record_class), k_from_json_private), {api}, {{k_kw_response_json, record}});
}

/// The nested record, or None when the workspace has none (null or an empty object).
py::object optional_record(rt::Call& call, const rt::Id& record_class, py::handle api, py::handle record) {
    return rt::truthy(record) ? nested_record(call, record_class, api, record) : py::none();
}

py::object workspace_init(rt::Call& call) {
    auto [self, api] = call.args<2>();
    store(call, {&k_id, &k_name, &k_description, &k_visibility, &k_created_at, &k_updated_at, &k_is_archived});
    py::setattr(self, k_app.get(), optional_record(call, k_App, api, call[9]));
    py::setattr(self, k_app_version.get(), optional_record(call, k_AppVersion, api, call[10]));
    py::list labels;
    if (rt::truthy(call[11])) {
        for (py::handle label : call[11]) {
            labels.append(nested_record(call, k_Label, api, label));
        }
    }
    py::setattr(self, k_labels.get(), labels);
    return py::none();
}

py::object workspace_repr(rt::Call& call) {
    py::handle self = call[0];
    py::object text = rt::concat({class_name(self), py::str("(id="), rt::format(rt::getattr(self, k_id)),
                                  py::str(", name="), rt::format(rt::getattr(self, k_name)), py::str(")")});
    if (rt::truthy(rt::getattr(self, k_is_archived))) {
        return rt::concat({text, py::str(" [Archived]")});
    }
    return text;
}

py::object workspace_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    return fields_equal(self, other, call.global(k_Workspace), {&k_name, &k_id});
}

py::object workspace_from_json(rt::Call& call) {
    auto [cls, api, response_json] = call.args<3>();
    py::dict keywords;
    rt::set_item(keywords, kw::api, api);
    rt::set_item(keywords, k_kw_id, rt::getattr(response_json, k_pop)("id"));
    return rt::call(cls, py::tuple(), rt::merge_keywords(cls, keywords, response_json));
}

// --- shortcuts into the workspace -----------------------------------------------------

/// The client's method `name`, once the stored archive flag allows it.
py::object unarchived_client_method(rt::Call& call, const rt::Id& name) {
    py::handle self = call[0];
    if (rt::truthy(rt::getattr(self, k_is_archived))) {
        rt::raise(call.global(k_ResourceNotFoundError),
                  "Workspace is archived. Cannot access resources within an archived workspace.");
    }
    return client_method(self, name);
}

py::object workspace_get_root_entities(rt::Call& call) {
    auto [self, include_params, entity_type_names, privileged] = call.args<4>();
    py::object method = unarchived_client_method(call, k_get_root_entities);
    py::object id = rt::getattr(self, k_id);
    return rt::call_with(method, {},
                         {{kw::workspace_id, id},
                          {kw::entity_type_names, entity_type_names},
                          {kw::include_params, include_params},
                          {kw::privileged, privileged}});
}

py::object workspace_get_entity(rt::Call& call) {
    auto [self, id_, privileged] = call.args<3>();
    py::object method = unarchived_client_method(call, k_get_entity);
    py::object id = rt::getattr(self, k_id);
    return rt::call_with(method, {id_}, {{kw::privileged, privileged}, {kw::workspace_id, id}});
}

py::object workspace_get_entity_types(rt::Call& call) {
    py::object method = unarchived_client_method(call, k_get_entity_types);
    py::object id = rt::getattr(call[0], k_id);
    return rt::call_with(method, {}, {{kw::workspace_id, id}});
}

py::object workspace_get_entity_type(rt::Call& call) {
    auto [self, id_] = call.args<2>();
    py::object method = unarchived_client_method(call, k_get_entity_type);
    py::object id = rt::getattr(self, k_id);
    return rt::call_with(method, {id_}, {{kw::workspace_id, id}});
}

py::object workspace_entity_compute(rt::Call& call) {
    auto [self, entity_id, method_name, params, timeout] = call.args<5>();
    py::object method = client_method(self, k_entity_compute);
    py::object id = rt::getattr(self, k_id);
    return rt::call_with(method, {},
                         {{kw::workspace_id, id},
                          {kw::entity_id, entity_id},
                          {kw::method_name, method_name},
                          {kw::params, params},
                          {kw::timeout, timeout}});
}

// --- documentation --------------------------------------------------------------------

const std::string root_entities_head = std::string(" Get the root entities.\n\n") + kIncludeParamsLine +
                                       " root entities.\n" + kEntityTypeNamesLine;

const rt::Member workspace_members[] = {
    {Kind::Method, "__init__",
     "(self, api: '_API', id_: int, name: str, description: str, visibility: str, created_at: str, "
     "updated_at: str, is_archived: bool, app: Optional[dict], app_version: Optional[dict], labels: List[dict], "
     "**kwargs: Any)",
     workspace_init, R"(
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
    {Kind::Method, "__repr__", "(self) -> str", workspace_repr},
    {Kind::Method, "__eq__", "(self, other: object) -> bool", workspace_eq},
    {Kind::ClassMethod, "_from_json", "(cls, api: '_API', response_json: dict) -> 'Workspace'", workspace_from_json},
    {Kind::Method, "get_root_entities",
     "(self, *, include_params: bool = True, entity_type_names: List[str] = None, privileged: bool = False) "
     "-> 'EntityList'",
     workspace_get_root_entities, nullptr, nullptr, privileged_doc(root_entities_head.c_str())},
    {Kind::Method, "get_entity", "(self, id_: int, privileged: bool = False) -> Entity", workspace_get_entity,
     nullptr, nullptr, privileged_doc(" Get the entity with given id.\n\n:param id_: entity_id\n")},
    {Kind::Method, "get_entity_types", "(self) -> 'EntityTypeList'", workspace_get_entity_types, nullptr, nullptr,
     {" Get the entity types in the workspace. "}},
    {Kind::Method, "get_entity_type", "(self, id_: int) -> EntityType", workspace_get_entity_type, nullptr, nullptr,
     {" Get the entity type with given id in the workspace. "}},
    {Kind::Method, "entity_compute",
     "(self, *, entity_id: int, method_name: str, params: Union[dict, Munch], timeout: int = None) -> dict",
     workspace_entity_compute, R"( ::version(v14.12.0)

        Run a callable entity controller method (view-method, button-method, step-method or preprocess-method) and
        return the result.

        :param entity_id: id of the entity on which the method is run.
        :param method_name: name of the controller method to run.
        :param params: params to call the method with.
        :param timeout: maximum duration of the job, after which it will time out.
        :return: the return value of the controller method.
        )"},
};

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

}  // namespace

const rt::ClassDef workspace_class{"Workspace", workspace_doc.c_str(), workspace_members};

}  // namespace zervan::cloudlink
