// Entity: the lazy handle of one entity. It names its entity by an origin id and a
// step list ("origin", then one "parent" step per generation upwards), resolves
// itself through the client only when a property needs data, and delegates every
// operation to the client with its id and workspace.
#include <string>

#include "cloudlink/definitions.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

namespace {

using rt::Kind;

constinit rt::Id k_EntityRevisionList{"EntityRevisionList"};
constinit rt::Id k_origin_id_attr{"_origin_id"};
constinit rt::Id k_operations_attr{"_operations"};
constinit rt::Id k_resolved_attr{"_resolved"};
constinit rt::Id k_last_saved_params{"last_saved_params"};
constinit rt::Id k_last_saved_summary{"last_saved_summary"};
constinit rt::Id k_request_entity{"_request_entity"};
constinit rt::Id k_request_parent_entity{"_request_parent_entity"};
constinit rt::Id k_get_entity_file{"get_entity_file"};
constinit rt::Id k_create_child_entity{"create_child_entity"};
constinit rt::Id k_delete_entity{"delete_entity"};
constinit rt::Id k_set_entity_params{"set_entity_params"};
constinit rt::Id k_rename_entity{"rename_entity"};
constinit rt::Id k_kw_origin{"origin"};
constinit rt::Id k_kw_resolved{"resolved"};
constinit rt::Id k_kw_entity{"entity"};
constinit rt::Id k_origin_step{"origin"};

/// `len(self._operations)`, read afresh.
Py_ssize_t step_count(py::handle self) {
    py::object operations = rt::getattr(self, k_operations_attr);
    Py_ssize_t count = PyObject_Length(operations.ptr());
    if (count < 0) {
        rt::throw_current();
    }
    return count;
}

/// `self._operations[-1][1]`: the privileged value of the last step.
py::object privileged_flag(py::handle self) {
    py::object last = rt::get_item(rt::getattr(self, k_operations_attr), py::int_(-1));
    return rt::get_item(last, py::int_(1));
}

/// `self._resolve(include_params=...)`, through the instance so that overrides count.
py::object resolve(py::handle self, bool include_params) {
    return rt::call_with(rt::getattr(self, k_resolve), {}, {{kw::include_params, py::bool_(include_params)}});
}

// --- construction and representation ------------------------------------------------

py::object entity_init(rt::Call& call) {
    py::handle origin_id = call[3];
    if (Py_TYPE(origin_id.ptr()) != &PyLong_Type) {
        rt::raise(PyExc_TypeError,
                  rt::concat({py::str("Incorrect entity id '"), rt::format(origin_id), py::str("' (must be integer)")}));
    }
    store(call, {&k_workspace_id_attr, &k_origin_id_attr, &k_operations_attr, &k_resolved_attr});
    return py::none();
}

py::object entity_repr(rt::Call& call) {
    py::handle self = call[0];
    py::object name = class_name(self);
    if (rt::truthy(rt::getattr(self, k_resolved_attr))) {
        return rt::concat({name, py::str("(id="), rt::format(rt::getattr(self, k_id)), py::str(", name="),
                           rt::format(rt::getattr(self, k_name)), py::str(")")});
    }
    if (step_count(self) == 1) {
        return rt::concat({name, py::str("(id="), rt::format(rt::getattr(self, k_origin_id_attr)), py::str(")")});
    }
    return rt::concat({name, py::str("()")});
}

py::object entity_from_resolved(rt::Call& call) {
    auto [cls, resolved, workspace_id] = call.args<3>();
    py::object api = rt::getattr(resolved, k_api_attr);
    py::object id = rt::getattr(resolved, k_id);
    py::list operations;
    operations.append(py::make_tuple(k_origin_step.get(), py::bool_(false)));
    return rt::call_with(cls, {api, workspace_id, id}, {{k_kw_resolved, resolved}, {kw::operations, operations}});
}

// --- properties -----------------------------------------------------------------------

py::object entity_name(rt::Call& call) {
    return rt::getattr(resolve(call[0], false), k_name);
}

py::object entity_entity_type(rt::Call& call) {
    return rt::getattr(resolve(call[0], false), k_entity_type);
}

py::object entity_id(rt::Call& call) {
    py::handle self = call[0];
    // A handle from get_entity knows its id without asking the platform.
    if (step_count(self) == 1) {
        return rt::getattr(self, k_origin_id_attr);
    }
    return rt::getattr(resolve(self, false), k_id);
}

py::object entity_last_saved_params(rt::Call& call) {
    return rt::getattr(resolve(call[0], true), k_last_saved_params);
}

py::object entity_last_saved_summary(rt::Call& call) {
    return rt::getattr(resolve(call[0], false), k_last_saved_summary);
}

// --- navigation -----------------------------------------------------------------------

py::object entity_parent(rt::Call& call) {
    auto [self, privileged] = call.args<2>();
    py::object entity_class = call.global(k_Entity);
    py::object api = rt::getattr(self, k_api_attr);
    py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
    py::object origin_id = rt::getattr(self, k_origin_id_attr);
    py::list operations = rt::steal_or_throw(PySequence_List(rt::getattr(self, k_operations_attr).ptr()));
    operations.append(py::make_tuple("parent", privileged));
    return rt::call_with(entity_class, {api, workspace_id, origin_id, operations});
}

/// `EntityList(api=..., workspace_id=..., relation=relation, origin=self, ...)`.
py::object related(rt::Call& call, const char* relation) {
    auto [self, include_params, entity_type_names, privileged] = call.args<4>();
    py::object list_class = call.global(k_EntityList);
    py::object api = rt::getattr(self, k_api_attr);
    py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
    return rt::call_with(list_class, {},
                         {{kw::api, api},
                          {kw::workspace_id, workspace_id},
                          {kw::relation, py::str(relation)},
                          {k_kw_origin, self},
                          {kw::entity_type_names, entity_type_names},
                          {kw::include_params, include_params},
                          {kw::privileged, privileged}});
}

py::object entity_children(rt::Call& call) {
    return related(call, "children");
}

py::object entity_siblings(rt::Call& call) {
    return related(call, "siblings");
}

py::object entity_revisions(rt::Call& call) {
    py::handle self = call[0];
    py::object list_class = call.global(k_EntityRevisionList);
    py::object api = rt::getattr(self, k_api_attr);
    py::object privileged = privileged_flag(self);
    return rt::call_with(list_class, {api}, {{k_kw_entity, self}, {kw::privileged, privileged}});
}

// --- operations delegated to the client -----------------------------------------------
//
// Each reads the client's method, then the handle's id (which may resolve a handle
// with parent steps before the operation's own request), then the other values.

py::object entity_get_file(rt::Call& call) {
    py::handle self = call[0];
    py::object method = client_method(self, k_get_entity_file);
    py::object id = rt::getattr(self, k_id);
    py::object privileged = privileged_flag(self);
    py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
    return rt::call_with(method, {id}, {{kw::privileged, privileged}, {kw::workspace_id, workspace_id}});
}

py::object entity_create_child(rt::Call& call) {
    auto [self, entity_type_name, name, params, privileged, kwargs] = call.args<6>();
    py::object method = client_method(self, k_create_child_entity);
    py::object id = rt::getattr(self, k_id);
    py::dict keywords;
    rt::set_item(keywords, kw::params, params);
    rt::set_item(keywords, kw::privileged, privileged);
    rt::set_item(keywords, kw::workspace_id, rt::getattr(self, k_workspace_id_attr));
    return rt::call(method, py::make_tuple(id, entity_type_name, name), rt::merge_keywords(method, keywords, kwargs));
}

/// `self._api.<operation>(self.id, [value,] privileged=privileged, workspace_id=...)`:
/// the value is the argument between self and privileged, when there is one.
py::object delegate(rt::Call& call, const rt::Id& operation) {
    py::handle self = call[0];
    py::handle privileged = call[call.size() - 1];
    py::object method = client_method(self, operation);
    py::object id = rt::getattr(self, k_id);
    py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
    if (call.size() == 2) {
        return rt::call_with(method, {id}, {{kw::privileged, privileged}, {kw::workspace_id, workspace_id}});
    }
    return rt::call_with(method, {id, call[1]}, {{kw::privileged, privileged}, {kw::workspace_id, workspace_id}});
}

py::object entity_delete(rt::Call& call) {
    return delegate(call, k_delete_entity);
}

py::object entity_set_params(rt::Call& call) {
    return delegate(call, k_set_entity_params);
}

py::object entity_rename(rt::Call& call) {
    return delegate(call, k_rename_entity);
}

py::object entity_compute(rt::Call& call) {
    auto [self, method_name, params, timeout] = call.args<4>();
    py::object method = client_method(self, k_entity_compute);
    py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
    py::object id = rt::getattr(self, k_id);
    return rt::call_with(method, {},
                         {{kw::workspace_id, workspace_id},
                          {kw::entity_id, id},
                          {kw::method_name, method_name},
                          {kw::params, params},
                          {kw::timeout, timeout}});
}

// --- resolution -----------------------------------------------------------------------

/// One entity read of the walk: `self._api.<read>(workspace_id=..., entity_id=...,
/// include_params=..., privileged=...)`.
py::object read_step(py::handle self, const rt::Id& read, py::handle entity_id, py::handle include_params,
                     py::handle privileged) {
    py::object method = client_method(self, read);
    py::object workspace_id = rt::getattr(self, k_workspace_id_attr);
    return rt::call_with(method, {},
                         {{kw::workspace_id, workspace_id},
                          {kw::entity_id, entity_id},
                          {kw::include_params, include_params},
                          {kw::privileged, privileged}});
}

py::object entity_resolve(rt::Call& call) {
    auto [self, include_params] = call.args<2>();
    py::object kept = rt::getattr(self, k_resolved_attr);
    if (!kept.is_none() &&
        (!rt::truthy(include_params) || !rt::getattr(kept, k_last_saved_params_attr).is_none())) {
        return kept;
    }

    py::object current_id = rt::getattr(self, k_origin_id_attr);
    py::object result = py::none();
    py::object steps = rt::steal_or_throw(PyObject_GetIter(rt::getattr(self, k_operations_attr).ptr()));
    Py_ssize_t position = 0;
    while (PyObject* next = PyIter_Next(steps.ptr())) {
        std::vector<py::object> step = rt::unpack(py::reinterpret_steal<py::object>(next), 2);
        const py::object& operation = step[0];
        const py::object& privileged = step[1];
        if (equals(operation, "origin")) {
            // With parent steps after it, the origin only names where the walk starts.
            if (step_count(self) == 1) {
                py::object origin_id = rt::getattr(self, k_origin_id_attr);
                result = read_step(self, k_request_entity, origin_id, include_params, privileged);
            }
        } else if (equals(operation, "parent")) {
            // Generations on the way up are read without their parameters.
            bool last = position >= step_count(self) - 1;
            result = read_step(self, k_request_parent_entity, current_id, last ? include_params : py::handle(Py_False),
                               privileged);
            if (!last) {
                current_id = rt::getattr(result, k_id);
            }
        } else {
            rt::raise_class(PyExc_NotImplementedError);
        }
        ++position;
    }
    if (PyErr_Occurred()) {
        rt::throw_current();
    }
    py::setattr(self, k_resolved_attr.get(), result);
    return result;
}

// --- documentation --------------------------------------------------------------------

/// The warning that a change may not show in later calls of the same job.
std::string may_not_show(const char* member, const char* cause) {
    return std::string(
               ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API "
               "calls (e.g. \n    ") +
           member + ") within the same job because of " + cause + "\n";
}

/// The head of the children or siblings docstring.
std::string related_head(const char* first_line, const char* kind) {
    return std::string(first_line) + "\n\n" + kIncludeParamsLine + " " + kind + " entities.\n" + kEntityTypeNamesLine;
}

const std::string children_head = related_head(" Get the child entities.", "child");
const std::string siblings_head = related_head(" Get the sibling entities.", "sibling");
const std::string create_child_head =
    " Create a child entity with given name and type.\n\n"
    ".. warning:: It is currently not possible to create a file-type entity\n" +
    may_not_show("API.get_entity_children", "internal caching.") +
    "\n"
    ":param entity_type_name: type of the entity to be created (type must be a child-type of the parent entity).\n"
    ":param name: name of the entity to be created.\n"
    ":param params: params to be stored on the newly created entity.\n";
const std::string set_params_head = " Create a new revision of the entity, storing given params.\n\n" +
                                    may_not_show("Entity.last_saved_params", "memoization.") +
                                    "\n:param params: params to be stored on the newly created entity revision.\n";
const std::string rename_head = " Rename the entity (creates a revision).\n\n" +
                                may_not_show("Entity.name", "memoization.") +
                                "\n:param name: name of the newly created entity revision.\n";

const rt::Member entity_members[] = {
    {Kind::Method, "__init__",
     "(self, api: '_API', workspace_id: int, origin_id: int, operations: List[Tuple[str, bool]], "
     "resolved: _ResolvedEntity = None)",
     entity_init},
    {Kind::Method, "__repr__", "(self) -> str", entity_repr},
    {Kind::ClassMethod, "_from_resolved", "(cls, resolved: _ResolvedEntity, *, workspace_id: int) -> 'Entity'",
     entity_from_resolved},
    {Kind::Property, "name", "(self) -> str", entity_name, "Name of the entity."},
    {Kind::Property, "entity_type", "(self) -> EntityType", entity_entity_type, "EntityType of the entity."},
    {Kind::Property, "id", "(self) -> int", entity_id, "id of the entity."},
    {Kind::Property, "last_saved_params", "(self) -> Munch", entity_last_saved_params,
     " Get the params of the last saved entity revision. "},
    {Kind::Property, "last_saved_summary", "(self) -> Munch", entity_last_saved_summary,
     " Get the summary of the last saved entity revision. "},
    {Kind::Method, "parent", "(self, *, privileged: bool = False) -> 'Entity'", entity_parent, nullptr, nullptr,
     privileged_doc(" Get the parent of the entity.\n")},
    {Kind::Method, "children",
     "(self, *, include_params: bool = True, entity_type_names: List[str] = None, privileged: bool = False) "
     "-> 'EntityList'",
     entity_children, nullptr, nullptr, privileged_doc(children_head.c_str())},
    {Kind::Method, "siblings",
     "(self, *, include_params: bool = True, entity_type_names: List[str] = None, privileged: bool = False) "
     "-> 'EntityList'",
     entity_siblings, nullptr, nullptr, privileged_doc(siblings_head.c_str())},
    {Kind::Method, "get_file", "(self) -> File", entity_get_file, R"( Get the file of the entity.

        :return: File object
        :raises ValueError: if the entity does not have a file
        )"},
    {Kind::Method, "create_child",
     "(self, entity_type_name: str, name: str, *, params: Union[dict, Munch] = None, privileged: bool = False, "
     "**kwargs: Any) -> 'Entity'",
     entity_create_child, nullptr, nullptr, privileged_doc(create_child_head.c_str())},
    {Kind::Method, "revisions", "(self) -> 'EntityRevisionList'", entity_revisions,
     " Get all revisions of the entity. "},
    {Kind::Method, "delete", "(self, *, privileged: bool = False) -> None", entity_delete, nullptr, nullptr,
     privileged_doc(" Delete the entity.\n\n")},
    {Kind::Method, "set_params", "(self, params: Union[dict, Munch], *, privileged: bool = False) -> 'Entity'",
     entity_set_params, nullptr, nullptr, privileged_doc(set_params_head.c_str())},
    {Kind::Method, "rename", "(self, name: str, *, privileged: bool = False) -> 'Entity'", entity_rename, nullptr,
     nullptr, privileged_doc(rename_head.c_str())},
    {Kind::Method, "_resolve", "(self, *, include_params: bool) -> _ResolvedEntity", entity_resolve},
    {Kind::Method, "compute",
     "(self, method_name: str, *, params: Union[dict, Munch], timeout: int = None) -> dict", entity_compute,
     R"( ::version(v14.12.0)

        Run a callable entity controller method (view-method, button-method, step-method or preprocess-method) and
        return the result.

        :param method_name: name of the controller method to run.
        :param params: params to call the method with.
        :param timeout: maximum duration of the job, after which it will time out.
        :return: the return value of the controller method.
        )"},
};

const std::string entity_doc = std::string("\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

const rt::ClassDef entity_class{"Entity", entity_doc.c_str(), entity_members};

}  // namespace zervan::cloudlink
