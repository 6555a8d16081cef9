// Entity: the lazy handle of one entity. It names its entity by an origin id and a
// step list ("origin", then one "parent" step per generation upwards), resolves
// itself through the client only when a property needs data, and delegates every
// operation to the client with its id and workspace.
#include <string>

#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

/// `len(self._operations)`, read afresh.
Py_ssize_t step_count(py::handle self) {
    // A count of 1 means that the handle stands for the origin entity itself. Each parent() adds a
    // step, so a grandparent handle has 3.
    return static_cast<Py_ssize_t>(rt::length(rt::getattr(self, "_operations"_id)));
}

/// `self._operations[-1][1]`: the privileged value of the last step.
py::object privileged_flag(py::handle self) {
    // Index -1 needs at least one step in the list; an empty list has no last item to read.
    py::object last = rt::get_item(rt::getattr(self, "_operations"_id), py::int_(-1));
    // For a last step of ("parent", True) this gives True.
    return rt::get_item(last, py::int_(1));
}

/// `self._resolve(include_params=...)`, through the instance so that overrides count.
py::object resolve(py::handle self, bool include_params) {
    return rt::call_with({rt::getattr(self, "_resolve"_id), {}, {{"include_params"_id, py::bool_(include_params)}}});
}

// --- construction and representation ------------------------------------------------

py::object entity_init(rt::Call& call) {
    // Position 3 is `origin_id`, counted with self as 0, then `api` and `workspace_id`. It moves
    // if the signature in the member table changes.
    py::handle origin_id = call[3];
    // Checked before anything is stored, so a wrong id such as the string 'abc' fails at
    // construction and not at the first request.
    if (!rt::is_exact_int(origin_id)) {
        rt::raise(PyExc_TypeError,
                  rt::concat({py::str("Incorrect entity id '"), rt::format(origin_id), py::str("' (must be integer)")}));
    }
    // The names stand in the order of the constructor's parameters after `api`, so this list and
    // the signature have to change together.
    store(call, {&"_workspace_id"_id, &"_origin_id"_id, &"_operations"_id, &"_resolved"_id});
    return py::none();
}

// Printing a handle sends no request: the full form is used only when a result is already kept.
// With a class name of Entity the three forms are Entity(id=12, name=Beam), Entity(id=12) and
// Entity().
py::object entity_repr(rt::Call& call) {
    py::handle self = call[0];
    py::object name = class_name(self);
    if (rt::truthy(rt::getattr(self, "_resolved"_id))) {
        return rt::concat({name, py::str("(id="), rt::format(rt::getattr(self, "id"_id)), py::str(", name="),
                           rt::format(rt::getattr(self, "name"_id)), py::str(")")});
    }
    // With parent steps `_origin_id` belongs to a descendant, so it may be shown as the id only
    // when there is no step but the origin.
    if (step_count(self) == 1) {
        return rt::concat({name, py::str("(id="), rt::format(rt::getattr(self, "_origin_id"_id)), py::str(")")});
    }
    return rt::concat({name, py::str("()")});
}

// Wraps data that has already been read, so name, type and summary are answered from it without a
// request. The params are too, unless the resolved entity came without them.
py::object entity_from_resolved(rt::Call& call) {
    auto [cls, resolved, workspace_id] = call.args<3>();
    py::object api = rt::getattr(resolved, "_api"_id);
    py::object id = rt::getattr(resolved, "id"_id);
    py::list operations;
    // The flag in this step is the one that get_file, revisions and a later read for missing
    // params will use.
    operations.append(py::make_tuple("origin"_id.get(), py::bool_(false)));
    // Calls `cls` and not the global Entity, so a subclass gets instances of its own.
    return rt::call_with({cls, {api, workspace_id, id}, {{"resolved"_id, resolved}, {"operations"_id, operations}}});
}

// --- properties -----------------------------------------------------------------------

py::object entity_name(rt::Call& call) {
    // Any kept result will do here, with or without params, so a second property read needs no new
    // request.
    return rt::getattr(resolve(call[0], false), "name"_id);
}

py::object entity_entity_type(rt::Call& call) {
    return rt::getattr(resolve(call[0], false), "entity_type"_id);
}

py::object entity_id(rt::Call& call) {
    py::handle self = call[0];
    // A handle from get_entity knows its id without asking the platform.
    if (step_count(self) == 1) {
        return rt::getattr(self, "_origin_id"_id);
    }
    // With parent steps the id is known only after the walk. A handle two generations up costs two
    // reads the first time and none after that, since the result is kept.
    return rt::getattr(resolve(self, false), "id"_id);
}

py::object entity_last_saved_params(rt::Call& call) {
    // Asks for the params, so a result kept from an earlier read of the name may not be enough and
    // the whole walk is then made again.
    return rt::getattr(resolve(call[0], true), "last_saved_params"_id);
}

py::object entity_last_saved_summary(rt::Call& call) {
    return rt::getattr(resolve(call[0], false), "last_saved_summary"_id);
}

// --- navigation -----------------------------------------------------------------------

py::object entity_parent(rt::Call& call) {
    // Sends no request: the new handle only records one more step, and the walk waits until a
    // property needs it. Thus parent() succeeds even where no parent exists, and the failure shows
    // up later.
    auto [self, privileged] = call.args<2>();
    py::object entity_class = call.global("Entity"_id);
    py::object api = rt::getattr(self, "_api"_id);
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    py::object origin_id = rt::getattr(self, "_origin_id"_id);
    // The new handle needs a list of its own: a step appended to the list that self holds would
    // turn self into its own parent.
    py::list operations = rt::list_of(rt::getattr(self, "_operations"_id));
    // Each step carries its own flag. From [("origin", False)], parent(privileged=True) gives
    // [("origin", False), ("parent", True)], so only the read of the parent is privileged.
    operations.append(py::make_tuple("parent", privileged));
    // No `resolved` is passed, since what self keeps describes the child and not the parent.
    return rt::call_with({entity_class, {api, workspace_id, origin_id, operations}});
}

/// `EntityList(api=..., workspace_id=..., relation=relation, origin=self, ...)`.
py::object related(rt::Call& call, const char* relation) {
    // children and siblings share this unpacking, so their signatures must keep the same four
    // arguments in the same order.
    auto [self, include_params, entity_type_names, privileged] = call.args<4>();
    py::object list_class = call.global("EntityList"_id);
    py::object api = rt::getattr(self, "_api"_id);
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    // The list gets the handle itself and not its id, because reading the id here could already
    // set off the walk of a handle with parent steps.
    return rt::call_with({list_class, {},
                         {{"api"_id, api},
                          {"workspace_id"_id, workspace_id},
                          {"relation"_id, py::str(relation)},
                          {"origin"_id, self},
                          {"entity_type_names"_id, entity_type_names},
                          {"include_params"_id, include_params},
                          {"privileged"_id, privileged}}});
}

py::object entity_children(rt::Call& call) {
    return related(call, "children");
}

py::object entity_siblings(rt::Call& call) {
    return related(call, "siblings");
}

py::object entity_revisions(rt::Call& call) {
    py::handle self = call[0];
    py::object list_class = call.global("EntityRevisionList"_id);
    py::object api = rt::getattr(self, "_api"_id);
    // revisions() takes no flag of its own and uses that of the last step: after
    // parent(privileged=True) the revisions are asked for with privilege too.
    py::object privileged = privileged_flag(self);
    return rt::call_with({list_class, {api}, {{"entity"_id, self}, {"privileged"_id, privileged}}});
}

// --- operations delegated to the client -----------------------------------------------
//
// Each reads the client's method, then the handle's id (which may resolve a handle
// with parent steps before the operation's own request), then the other values.

py::object entity_get_file(rt::Call& call) {
    py::handle self = call[0];
    py::object method = client_method(self, "get_entity_file"_id);
    py::object id = rt::getattr(self, "id"_id);
    // As in revisions(), the flag comes from the last step because get_file() has no such
    // argument.
    py::object privileged = privileged_flag(self);
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    return rt::call_with({method, {id}, {{"privileged"_id, privileged}, {"workspace_id"_id, workspace_id}}});
}

py::object entity_create_child(rt::Call& call) {
    auto [self, entity_type_name, name, params, privileged, kwargs] = call.args<6>();
    py::object method = client_method(self, "create_child_entity"_id);
    py::object id = rt::getattr(self, "id"_id);
    // The keywords are gathered in a dict because the names in `kwargs` are chosen by the caller
    // and can't be written out in a fixed call.
    py::dict keywords;
    rt::set_item(keywords, "params"_id, params);
    rt::set_item(keywords, "privileged"_id, privileged);
    rt::set_item(keywords, "workspace_id"_id, rt::getattr(self, "_workspace_id"_id));
    return rt::call(method, py::make_tuple(id, entity_type_name, name), rt::merge_keywords(method, keywords, kwargs));
}

/// `self._api.<operation>(self.id, [value,] privileged=privileged, workspace_id=...)`:
/// the value is the argument between self and privileged, when there is one.
py::object delegate(rt::Call& call, const rt::Id& operation) {
    // Works for two shapes of call: (self, privileged) from delete, and (self, value, privileged)
    // from set_params and rename. In both the flag is the last argument, at index 1 or 2.
    py::handle self = call[0];
    py::handle privileged = call[call.size() - 1];
    py::object method = client_method(self, operation);
    py::object id = rt::getattr(self, "id"_id);
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    // With two arguments, call[1] is the flag itself and must not be sent as a value.
    if (call.size() == 2) {
        return rt::call_with({method, {id}, {{"privileged"_id, privileged}, {"workspace_id"_id, workspace_id}}});
    }
    return rt::call_with({method, {id, call[1]}, {{"privileged"_id, privileged}, {"workspace_id"_id, workspace_id}}});
}

py::object entity_delete(rt::Call& call) {
    return delegate(call, "delete_entity"_id);
}

// The result kept by this handle isn't replaced. If `last_saved_params` was read before, it goes
// on giving the old params; the client's return value is handed back for the new state.
py::object entity_set_params(rt::Call& call) {
    return delegate(call, "set_entity_params"_id);
}

// As with set_params, a name already read through this handle stays the old one afterwards.
py::object entity_rename(rt::Call& call) {
    return delegate(call, "rename_entity"_id);
}

py::object entity_compute(rt::Call& call) {
    auto [self, method_name, params, timeout] = call.args<4>();
    py::object method = client_method(self, "entity_compute"_id);
    // Here the workspace is read before the id, unlike in the other delegated operations. No
    // privileged flag is sent, whatever the steps hold.
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    py::object id = rt::getattr(self, "id"_id);
    return rt::call_with({method, {},
                         {{"workspace_id"_id, workspace_id},
                          {"entity_id"_id, id},
                          {"method_name"_id, method_name},
                          {"params"_id, params},
                          {"timeout"_id, timeout}}});
}

// --- resolution -----------------------------------------------------------------------

/// One entity read of the walk: `self._api.<read>(workspace_id=..., entity_id=...,
/// include_params=..., privileged=...)`.
py::object read_step(py::handle self, const rt::Id& read, py::handle entity_id, py::handle include_params,
                     py::handle privileged) {
    // What `entity_id` means depends on the read: `_request_entity` takes the id of the wanted
    // entity, `_request_parent_entity` that of its child.
    py::object method = client_method(self, read);
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    return rt::call_with({method, {},
                         {{"workspace_id"_id, workspace_id},
                          {"entity_id"_id, entity_id},
                          {"include_params"_id, include_params},
                          {"privileged"_id, privileged}}});
}

// Replays the steps from the origin id and keeps the last result. With origin 30 and two parent
// steps, the first read asks for the parent of 30 without params and yields, say, 20; the second
// asks for the parent of 20 with the caller's `include_params`, and its result is stored and
// returned.
py::object entity_resolve(rt::Call& call) {
    auto [self, include_params] = call.args<2>();
    py::object kept = rt::getattr(self, "_resolved"_id);
    // A kept result serves unless the caller wants params and it has none. An entity whose params
    // are None even after a full read is therefore asked for again at each such call.
    if (!kept.is_none() &&
        (!rt::truthy(include_params) || !rt::getattr(kept, "_last_saved_params"_id).is_none())) {
        return kept;
    }

    py::object current_id = rt::getattr(self, "_origin_id"_id);
    // Remains None if the step list is empty, and is then stored and returned as such.
    py::object result = py::none();
    py::object steps = rt::iterate(rt::getattr(self, "_operations"_id));
    Py_ssize_t position = 0;
    // The loop ends at a null object, not at a Python None, because the bool test of py::object
    // looks at the pointer.
    while (py::object next = rt::next_item(steps)) {
        // A step has to be a pair of operation and flag; the references below point into this
        // vector and last for one round only.
        std::vector<py::object> step = rt::unpack(next, 2);
        const py::object& operation = step[0];
        const py::object& privileged = step[1];
        if (equals(operation, "origin")) {
            // With parent steps after it, the origin only names where the walk starts.
            if (step_count(self) == 1) {
                py::object origin_id = rt::getattr(self, "_origin_id"_id);
                result = read_step(self, "_request_entity"_id, origin_id, include_params, privileged);
            }
        } else if (equals(operation, "parent")) {
            // Generations on the way up are read without their parameters.
            bool last = position >= step_count(self) - 1;
            // Each generation is read with the flag of its own step, so one privileged step
            // doesn't extend to the others.
            result = read_step(self, "_request_parent_entity"_id, current_id, last ? include_params : py::handle(Py_False),
                               privileged);
            // The id just read is the starting point of the next step, so the last round has no
            // use for it.
            if (!last) {
                current_id = rt::getattr(result, "id"_id);
            }
        } else {
            // Raised before anything is stored, so an unknown operation leaves the previously kept
            // result in place.
            rt::raise_class(PyExc_NotImplementedError);
        }
        // Counts the origin step as well, so the first parent step has position 1. With two steps
        // in all, 1 >= 2 - 1 marks it as the last.
        ++position;
    }
    // Stored only once the whole walk has succeeded; a failed read halfway leaves the old value. A
    // result with params is never replaced by one without, since the test at the top returns it
    // first.
    rt::set_attr(self, "_resolved"_id, result);
    return result;
}

// --- documentation --------------------------------------------------------------------

/// The warning that a change may not show in later calls of the same job.
std::string may_not_show(const char* member, const char* cause) {
    // The first piece is made a std::string because two plain C strings can't be joined with +.
    // `cause` has to bring its own full stop.
    return std::string(
               ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API "
               "calls (e.g. \n    ") +
           member + ") within the same job because of " + cause + "\n";
}

/// The head of the children or siblings docstring.
std::string related_head(const char* first_line, const char* kind) {
    // Joins the summary line, a blank line, the shared include_params line completed with " child
    // entities." or " sibling entities.", and the shared type names line.
    return std::string(first_line) + "\n\n" + kIncludeParamsLine + " " + kind + " entities.\n" + kEntityTypeNamesLine;
}

// This string and those below must stay above the member table: objects at namespace scope in one
// file are initialized from top to bottom, and the table calls c_str() on them.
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

// A body reads its arguments by position, so each signature here and the indexes or args<N>() in
// its body have to change together. Adding an argument after `privileged` in delete, set_params or
// rename would make delegate() take the wrong one as the flag.
const rt::Member entity_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', workspace_id: int, origin_id: int, operations: List[Tuple[str, bool]], "
     "resolved: _ResolvedEntity = None)",
     .body = entity_init},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = entity_repr},
    {.kind = Kind::ClassMethod,
     .name = "_from_resolved",
     .signature = "(cls, resolved: _ResolvedEntity, *, workspace_id: int) -> 'Entity'",
     .body = entity_from_resolved},
    {.kind = Kind::Property,
     .name = "name",
     .signature = "(self) -> str",
     .body = entity_name,
     .doc = "Name of the entity."},
    {.kind = Kind::Property,
     .name = "entity_type",
     .signature = "(self) -> EntityType",
     .body = entity_entity_type,
     .doc = "EntityType of the entity."},
    {.kind = Kind::Property,
     .name = "id",
     .signature = "(self) -> int",
     .body = entity_id,
     .doc = "id of the entity."},
    {.kind = Kind::Property,
     .name = "last_saved_params",
     .signature = "(self) -> Munch",
     .body = entity_last_saved_params,
     .doc = " Get the params of the last saved entity revision. "},
    {.kind = Kind::Property,
     .name = "last_saved_summary",
     .signature = "(self) -> Munch",
     .body = entity_last_saved_summary,
     .doc = " Get the summary of the last saved entity revision. "},
    {.kind = Kind::Method,
     .name = "parent",
     .signature = "(self, *, privileged: bool = False) -> 'Entity'",
     .body = entity_parent,
     .doc_after = privileged_doc(" Get the parent of the entity.\n")},
    {.kind = Kind::Method,
     .name = "children",
     .signature = "(self, *, include_params: bool = True, entity_type_names: List[str] = None, privileged: bool = False) "
     "-> 'EntityList'",
     .body = entity_children,
     .doc_after = privileged_doc(children_head.c_str())},
    {.kind = Kind::Method,
     .name = "siblings",
     .signature = "(self, *, include_params: bool = True, entity_type_names: List[str] = None, privileged: bool = False) "
     "-> 'EntityList'",
     .body = entity_siblings,
     .doc_after = privileged_doc(siblings_head.c_str())},
    {.kind = Kind::Method,
     .name = "get_file",
     .signature = "(self) -> File",
     .body = entity_get_file,
     .doc = R"( Get the file of the entity.

        :return: File object
        :raises ValueError: if the entity does not have a file
        )"},
    {.kind = Kind::Method,
     .name = "create_child",
     .signature = "(self, entity_type_name: str, name: str, *, params: Union[dict, Munch] = None, privileged: bool = False, "
     "**kwargs: Any) -> 'Entity'",
     .body = entity_create_child,
     .doc_after = privileged_doc(create_child_head.c_str())},
    {.kind = Kind::Method,
     .name = "revisions",
     .signature = "(self) -> 'EntityRevisionList'",
     .body = entity_revisions,
     .doc = " Get all revisions of the entity. "},
    {.kind = Kind::Method,
     .name = "delete",
     .signature = "(self, *, privileged: bool = False) -> None",
     .body = entity_delete,
     .doc_after = privileged_doc(" Delete the entity.\n\n")},
    {.kind = Kind::Method,
     .name = "set_params",
     .signature = "(self, params: Union[dict, Munch], *, privileged: bool = False) -> 'Entity'",
     .body = entity_set_params,
     .doc_after = privileged_doc(set_params_head.c_str())},
    {.kind = Kind::Method,
     .name = "rename",
     .signature = "(self, name: str, *, privileged: bool = False) -> 'Entity'",
     .body = entity_rename,
     .doc_after = privileged_doc(rename_head.c_str())},
    {.kind = Kind::Method,
     .name = "_resolve",
     .signature = "(self, *, include_params: bool) -> _ResolvedEntity",
     .body = entity_resolve},
    {.kind = Kind::Method,
     .name = "compute",
     .signature = "(self, method_name: str, *, params: Union[dict, Munch], timeout: int = None) -> dict",
     .body = entity_compute,
     .doc = R"( ::version(v14.12.0)

        Run a callable entity controller method (view-method, button-method, step-method or preprocess-method) and
        return the result.

        :param method_name: name of the controller method to run.
        :param params: params to call the method with.
        :param timeout: maximum duration of the job, after which it will time out.
        :return: the return value of the controller method.
        )"},
};

// Kept as a named object, because the class definition below takes a pointer into it that has to
// stay valid after initialization.
const std::string entity_doc = std::string("\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

// Filled in when the program or module is loaded, after the string and table above. Initializers
// of globals in other files can't rely on it being ready.
const rt::ClassDef entity_class{
    .name = "Entity",
    .doc = entity_doc.c_str(),
    .members = entity_members,
};

}  // namespace zervan::cloudlink
