// Paged list views: EntityList, EntityRevisionList, EntityTypeList and
// WorkspaceList. A view keeps only what defines its collection; len(), indexing
// and iteration ask its _resolve for a page at the moment they need data and keep
// nothing of the answer. The four share those three methods and differ in the
// keywords they pass to _resolve and in what _resolve asks of the client.
#include <string>

#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

// Marked noreturn because it ends in a raise, so the compiler knows that code after a call to it
// runs only for an index in range. IndexError is what Python callers expect from a sequence.
[[noreturn]] void out_of_range() {
    rt::raise(PyExc_IndexError, "list index out of range");
}

// --- the family: len(), indexing and iteration ------------------------------------------

enum class Access { Length, Index, Walk };

/// The keywords a view passes to `callee` (its _resolve, or the pager for a walk),
/// in the order the view passes them; `offset` is the index of an Index access.
using PageKeywords = py::dict (*)(py::handle self, py::handle callee, Access access, py::handle offset);

/// limit=1 and the offset, for the length and index accesses; a walk's pager adds
/// its own.
void add_page(py::dict& keywords, Access access, py::handle offset) {
    // A walk gets neither key here; setting them would clash with the paging the pager does for
    // itself.
    if (access == Access::Walk) {
        return;
    }
    // One item is enough in both cases: the length is read from the count that comes with any
    // page, and an index needs just the item at its offset. Index 7 gives limit=1, offset=7; a
    // length gives limit=1, offset=0.
    rt::set_item(keywords, "limit"_id, py::int_(1));
    // For a length the offset passed in is a null handle and is not used. The temporary zero lives
    // until the end of the full expression, so it is still valid during the call.
    rt::set_item(keywords, "offset"_id, access == Access::Length ? py::int_(0) : offset);
}

/// `count, items = self._resolve(<keywords>)`.
std::vector<py::object> page(py::handle self, PageKeywords keywords, Access access, py::handle offset) {
    // Looked up on the instance, so a subclass that overrides `_resolve` changes len() and
    // indexing along with it.
    py::object resolve = rt::getattr(self, "_resolve"_id);
    // The answer must have exactly two parts, the count of the whole collection and the items of
    // this page.
    return rt::unpack(rt::call(resolve, py::tuple(), keywords(self, resolve, access, offset)), 2);
}

// The keyword builder is a template argument, not a runtime one, because a member table needs a
// plain function taking just the call. Each view class thus gets its own instance of this body.
template <PageKeywords keywords>
py::object view_len(rt::Call& call) {
    // Takes the count and drops the single item that came with it. Each len() is a new request, so
    // two calls can differ when the collection changes in between.
    return page(call[0], keywords, Access::Length, py::handle())[0];
}

// Resolves a negative index first, then asks for the one item and checks the index against the
// count in that same answer.
template <PageKeywords keywords>
py::object view_getitem(rt::Call& call) {
    auto [self, given] = call.args<2>();
    // Holds a reference of its own, since a negative index is replaced below by a newly made
    // number.
    py::object index = py::reinterpret_borrow<py::object>(given);
    // Slices and strings are refused here, before any request. Subclasses of int pass, so True is
    // accepted and reads the item at index 1.
    if (!py::isinstance<py::int_>(index)) {
        py::object type_name = rt::getattr(py::type::handle_of(index), "__name__"_id);
        rt::raise(PyExc_TypeError, rt::concat({py::str("list indices must be integers, not "), type_name}));
    }
    py::int_ zero(0);
    if (rt::truthy(rt::compare(index, zero, Py_LT))) {
        // Asks for the length, so a negative index costs one request more than a positive one.
        // With 5 items, -2 becomes 3 and is read in a second request; -6 becomes -1 and is refused
        // below without one.
        index = rt::add(index, py::int_(rt::length(self)));
        if (rt::truthy(rt::compare(index, zero, Py_LT))) {
            out_of_range();
        }
    }
    std::vector<py::object> answer = page(self, keywords, Access::Index, index);
    // Must come before the item is read, because a page beyond the end has no item to take. With a
    // count of 3, index 2 passes and index 3 raises. It also covers a collection that shrank after
    // the length was asked for a negative index.
    if (rt::truthy(rt::compare(index, answer[0], Py_GE))) {
        out_of_range();
    }
    // Position 0 and not `index`: the offset has already moved the page to the wanted item, which
    // stands alone in it.
    return rt::get_item(answer[1], zero);
}

// Hands the work to the module's pager, giving it `_resolve` to call and the keywords that stay
// the same for all pages. The null offset is not read for a walk.
template <PageKeywords keywords>
py::object view_iter(rt::Call& call) {
    py::handle self = call[0];
    // Taken from the module globals at call time, so a replaced pager takes effect.
    py::object pager = call.global("_iter_paginated_response"_id);
    py::object resolve = rt::getattr(self, "_resolve"_id);
    return rt::call(pager, py::make_tuple(resolve), keywords(self, pager, Access::Walk, py::handle()));
}

/// `kwargs.get(name, fallback)` for the **kwargs of a _resolve.
py::object keyword_or(py::handle kwargs, const rt::Id& name, py::handle fallback) {
    // The test below asks whether an object came back, not whether it is true. A key that is
    // present with None or False therefore keeps that value, and the fallback is for an absent
    // key.
    py::object value = rt::dict_get(kwargs, name);
    return value ? value : py::reinterpret_borrow<py::object>(fallback);
}

// --- EntityList -------------------------------------------------------------------------

py::dict entity_list_keywords(py::handle self, py::handle, Access access, py::handle offset) {
    // The setting chosen at construction applies to indexing and walking. The keyword comes first
    // because `include_params` also leads the signature of this view's `_resolve`.
    py::dict keywords;
    // The length needs no parameters; the items handed out carry them when asked to.
    py::object include_params =
        access == Access::Length ? py::object(py::bool_(false)) : rt::getattr(self, "_include_params"_id);
    rt::set_item(keywords, "include_params"_id, include_params);
    add_page(keywords, access, offset);
    return keywords;
}

// Checks the combination of arguments and stores them; no request is made, so an unknown workspace
// or type name is noticed when the view is read.
py::object entity_list_init(rt::Call& call) {
    auto [self, api, workspace_id, relation, origin, entity_type_names] = call.args<6>();
    py::list origin_relations;
    origin_relations.append("root");
    origin_relations.append("types");
    // Raises when both sides agree. 'root' without an origin gives true and false and passes, as
    // does 'children' with an origin, giving false and true. 'root' with an origin gives true
    // twice and 'children' without one gives false twice; both are refused.
    if (rt::contains(origin_relations, relation) == !origin.is_none()) {
        rt::raise(PyExc_TypeError, "Invalid combination: origin is None if and only if relation == 'root' | 'types'");
    }
    // None and an empty list are refused alike, since this relation later reads the first name.
    // For the other relations the names are an optional filter and may be missing.
    if (equals(relation, "types") && !rt::truthy(entity_type_names)) {
        rt::raise(PyExc_TypeError, "Invalid combination: entity_type_names must be set if relation == 'types'");
    }
    // Stored in the documented order, which is not the signature's: include_params
    // comes before entity_type_names.
    store(call, {&"_workspace_id"_id, &"_relation"_id, &"_origin"_id});
    // Only the first six arguments are unpacked above, so the last two are read by position:
    // counting `self` as 0, `include_params` is 6 and `privileged` is 7. Inserting a parameter
    // before them shifts both numbers.
    rt::set_attr(self, "_include_params"_id, call[6]);
    rt::set_attr(self, "_entity_type_names"_id, entity_type_names);
    rt::set_attr(self, "_privileged"_id, call[7]);
    return py::none();
}

/// The client's page of resolved entities for the view's relation.
py::object entity_page(py::handle self, py::handle include_params, py::handle limit, py::handle offset) {
    // Picks the client method by the relation's name. The branches differ in what they identify
    // the collection by: an origin entity, nothing beyond the workspace, or an entity type.
    py::object relation = rt::getattr(self, "_relation"_id);
    bool children = equals(relation, "children");
    // Both relations start from an origin and take the same keywords, so only the method name
    // differs.
    if (children || equals(relation, "siblings")) {
        py::object method = client_method(self, children ? "_request_children_entities"_id : "_request_sibling_entities"_id);
        py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
        // The constructor lets these relations through only with an origin that is not None, so
        // there is an object to read the id from.
        py::object entity_id = rt::getattr(rt::getattr(self, "_origin"_id), "id"_id);
        return rt::call_with({method, {},
                             {{"workspace_id"_id, workspace_id},
                              {"entity_id"_id, entity_id},
                              {"entity_type_names"_id, rt::getattr(self, "_entity_type_names"_id)},
                              {"include_params"_id, include_params},
                              {"privileged"_id, rt::getattr(self, "_privileged"_id)},
                              {"limit"_id, limit},
                              {"offset"_id, offset}}});
    }
    // Root entities hang below no other entity, so no entity id is sent; the workspace alone says
    // where to look.
    if (equals(relation, "root")) {
        py::object method = client_method(self, "_request_root_entities"_id);
        return rt::call_with({method, {},
                             {{"workspace_id"_id, rt::getattr(self, "_workspace_id"_id)},
                              {"entity_type_names"_id, rt::getattr(self, "_entity_type_names"_id)},
                              {"include_params"_id, include_params},
                              {"privileged"_id, rt::getattr(self, "_privileged"_id)},
                              {"limit"_id, limit},
                              {"offset"_id, offset}}});
    }
    if (equals(relation, "types")) {
        // Only the first name counts; its id is looked up again at every page.
        py::object lookup = client_method(self, "_request_entity_type_id"_id);
        py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
        py::object names = rt::getattr(self, "_entity_type_names"_id);
        // Element 0 exists because the constructor refuses empty names for this relation.
        py::object first_name = rt::get_item(names, py::int_(0));
        py::object type_id = rt::call_with({lookup, {workspace_id, first_name}});
        py::object method = client_method(self, "_request_entities_by_type"_id);
        // The type id takes the place of `entity_type_names`, which is not passed here: selecting
        // by id already narrows the result to the one type.
        return rt::call_with({method, {},
                             {{"workspace_id"_id, rt::getattr(self, "_workspace_id"_id)},
                              {"entity_type_id"_id, type_id},
                              {"include_params"_id, include_params},
                              {"privileged"_id, rt::getattr(self, "_privileged"_id)},
                              {"limit"_id, limit},
                              {"offset"_id, offset}}});
    }
    // The constructor checks only how the relation pairs with the origin, not its spelling. A
    // relation such as "parent" with an origin is accepted there and ends here at the first read.
    rt::raise_class(PyExc_NotImplementedError);
}

// Turns a page of resolved entities into `Entity` handles. All three accesses of the view come
// through here, so len() also wraps the one entity of its page before dropping it.
py::object entity_list_resolve(rt::Call& call) {
    auto [self, include_params, limit, offset] = call.args<4>();
    std::vector<py::object> answer = rt::unpack(entity_page(self, include_params, limit, offset), 2);
    py::object from_resolved = rt::getattr(call.global("Entity"_id), "_from_resolved"_id);
    // Read once and given to every handle, because the entities of one view share its workspace.
    py::object workspace_id = rt::getattr(self, "_workspace_id"_id);
    py::list handles;
    for (py::handle resolved : rt::each(answer[1])) {
        handles.append(rt::call_with({from_resolved, {resolved}, {{"workspace_id"_id, workspace_id}}}));
    }
    // The count is passed through untouched. It covers the whole collection and is not the length
    // of `handles`: reading index 0 of 40 entities gives the pair 40 and a list of one.
    return py::make_tuple(answer[0], handles);
}

// --- EntityRevisionList -------------------------------------------------------------------

py::dict revision_list_keywords(py::handle, py::handle, Access access, py::handle offset) {
    // The keyword order is the reverse of the entity list's: paging first, then `include_params`.
    py::dict keywords;
    add_page(keywords, access, offset);
    // False for a length, true for an index or a walk. The view has no setting of its own for
    // this, so revisions handed out are requested with their parameters.
    rt::set_item(keywords, "include_params"_id, py::bool_(access != Access::Length));
    return keywords;
}

py::object revision_list_init(rt::Call& call) {
    // Keeps the entity itself instead of its ids, which are read from it when a page is requested.
    store(call, {&"_entity"_id, &"_privileged"_id});
    return py::none();
}

py::object revision_list_resolve(rt::Call& call) {
    auto [self, limit, offset, kwargs] = call.args<4>();
    py::object method = client_method(self, "_request_entity_revisions"_id);
    // Workspace and entity id both come from the stored entity at each request, so the view
    // follows the entity it was made from.
    py::object entity = rt::getattr(self, "_entity"_id);
    py::object workspace_id = rt::getattr(entity, "_workspace_id"_id);
    py::object entity_id = rt::getattr(entity, "id"_id);
    // The client's answer is returned as it is, with no wrapping step like the one for entities. A
    // direct call of `_resolve` with just limit and offset asks for parameters too, since the
    // fallback is True.
    return rt::call_with({method, {},
                         {{"workspace_id"_id, workspace_id},
                          {"entity_id"_id, entity_id},
                          {"include_params"_id, keyword_or(kwargs, "include_params"_id, Py_True)},
                          {"privileged"_id, rt::getattr(self, "_privileged"_id)},
                          {"limit"_id, limit},
                          {"offset"_id, offset}}});
}

// --- EntityTypeList -----------------------------------------------------------------------

py::dict type_list_keywords(py::handle, py::handle, Access access, py::handle offset) {
    // Nothing but paging: this collection is defined by its workspace alone, so a walk starts from
    // an empty set of keywords.
    py::dict keywords;
    add_page(keywords, access, offset);
    return keywords;
}

py::object type_list_init(rt::Call& call) {
    store(call, {&"_workspace_id"_id});
    return py::none();
}

py::object type_list_resolve(rt::Call& call) {
    // Three slots and no `kwargs`, matching the signature, so an unexpected keyword is an error
    // for this view rather than being ignored.
    auto [self, limit, offset] = call.args<3>();
    py::object method = client_method(self, "_request_entity_types"_id);
    return rt::call_with({method, {},
                         {{"workspace_id"_id, rt::getattr(self, "_workspace_id"_id)},
                          {"limit"_id, limit},
                          {"offset"_id, offset}}});
}

// --- WorkspaceList ------------------------------------------------------------------------

py::dict workspace_list_keywords(py::handle self, py::handle callee, Access access, py::handle offset) {
    py::dict keywords;
    add_page(keywords, access, offset);
    // Adds the stored filters to the paging keywords; the other builders ignore `callee`, this one
    // passes it on to the merge. For index 2 with default filters the result is limit=1, offset=2,
    // app_name=None, include_archived=False. Since len() gets the filters as well, the count
    // matches what a walk covers.
    return rt::merge_keywords(callee, keywords, rt::getattr(self, "_filters"_id));
}

py::object workspace_list_init(rt::Call& call) {
    auto [self, api, app_name, include_archived] = call.args<4>();
    rt::set_attr(self, "_api"_id, api);
    // Both keys are set even when the caller gave no filter, so None and False are sent along
    // explicitly. A new filter needs a key here and a matching line in the `_resolve` body, which
    // otherwise drops it silently.
    py::dict filters;
    rt::set_item(filters, "app_name"_id, app_name);
    rt::set_item(filters, "include_archived"_id, include_archived);
    rt::set_attr(self, "_filters"_id, filters);
    return py::none();
}

py::object workspace_list_resolve(rt::Call& call) {
    auto [self, limit, offset, kwargs] = call.args<4>();
    py::object method = client_method(self, "_request_workspaces"_id);
    // The fallbacks serve a direct call of `_resolve` without filters; the view's own accesses
    // bring both keys. They repeat the defaults of the constructor: no archived workspaces and no
    // app name.
    return rt::call_with({method, {},
                         {{"limit"_id, limit},
                          {"offset"_id, offset},
                          {"include_archived"_id, keyword_or(kwargs, "include_archived"_id, Py_False)},
                          {"app_name"_id, keyword_or(kwargs, "app_name"_id, Py_None)}}});
}

// --- member tables ------------------------------------------------------------------------

const char* const kLenDoc = "Do a paginated request to retrieve the count";
const char* const kGetItemDoc =
    "Do a paginated request to retrieve with specific limit and offset to retrieve the resource at an index";
const char* const kIterDoc = "Create an iterator of a paginated request";

/// The class docstring: the warning, what the view resembles, and an example.
std::string list_doc(const char* tag, const char* item_class, const char* items, const char* source,
                     const char* item) {
    // A null tag means a view without a version line. It has to be tested first, because building
    // a std::string from a null pointer is undefined.
    std::string head = tag ? std::string(" ::version(") + tag + ")\n" : std::string();
    // `head` is a std::string, which makes each following `+` a string concatenation; two bare
    // literals could not be added. With "children" and "child" the example reads `first_child =
    // children[0]`, `last_child = children[-1]` and `number_of_children = len(children)`.
    return head + "\n    " + kDoNotInstantiate + "\n\n    Object which resembles a list of " + item_class +
           " objects.\n\n    The most commonly used list operations are supported:\n\n    .. code-block:: python\n\n"
           "        " + items + " = " + source + "\n\n"
           "        first_" + item + " = " + items + "[0]\n"
           "        last_" + item + " = " + items + "[-1]\n"
           "        number_of_" + items + " = len(" + items + ")\n\n"
           "        for " + item + " in " + items + ":\n"
           "            ...\n    ";
}

// The keyword builder named in the angle brackets must be the same for the three accesses, or
// len() and indexing would describe different collections. `_resolve` takes its values by keyword
// only, so their order in the signature matters to the unpacking in its body and not to callers.
const rt::Member entity_list_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', workspace_id: int, relation: str, origin: Optional[Entity], "
     "entity_type_names: Optional[List[str]], include_params: bool, *, privileged: bool = False)",
     .body = entity_list_init},
    {.kind = Kind::Method, .name = "__len__", .signature = "(self) -> int", .body = view_len<entity_list_keywords>},
    {.kind = Kind::Method,
     .name = "__getitem__",
     .signature = "(self, index: int) -> Entity",
     .body = view_getitem<entity_list_keywords>},
    {.kind = Kind::Method,
     .name = "__iter__",
     .signature = "(self) -> Iterator[Entity]",
     .body = view_iter<entity_list_keywords>},
    {.kind = Kind::Method,
     .name = "_resolve",
     .signature = "(self, *, include_params: bool, limit: int, offset: int) -> Tuple[int, List[Entity]]",
     .body = entity_list_resolve},
};

// `**kwargs` arrives in the body as one more slot, a dict after `offset`, which is why four values
// are unpacked there. It is how `include_params` reaches the request.
const rt::Member revision_list_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', entity: Entity, *, privileged: bool = False)",
     .body = revision_list_init},
    {.kind = Kind::Method,
     .name = "__len__",
     .signature = "(self) -> int",
     .body = view_len<revision_list_keywords>,
     .doc = kLenDoc},
    {.kind = Kind::Method,
     .name = "__getitem__",
     .signature = "(self, index: int) -> EntityRevision",
     .body = view_getitem<revision_list_keywords>,
     .doc = kGetItemDoc},
    {.kind = Kind::Method,
     .name = "__iter__",
     .signature = "(self) -> Iterator[EntityRevision]",
     .body = view_iter<revision_list_keywords>,
     .doc = kIterDoc},
    {.kind = Kind::Method,
     .name = "_resolve",
     .signature = "(self, *, limit: int, offset: int, **kwargs: Any) -> Tuple[int, List[EntityRevision]]",
     .body = revision_list_resolve},
};

// The signature of `_resolve` lists exactly the keys the paging helper sets, limit and offset.
const rt::Member type_list_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', workspace_id: int)",
     .body = type_list_init},
    {.kind = Kind::Method,
     .name = "__len__",
     .signature = "(self) -> int",
     .body = view_len<type_list_keywords>,
     .doc = kLenDoc},
    {.kind = Kind::Method,
     .name = "__getitem__",
     .signature = "(self, index: int) -> EntityType",
     .body = view_getitem<type_list_keywords>,
     .doc = kGetItemDoc},
    {.kind = Kind::Method,
     .name = "__iter__",
     .signature = "(self) -> Iterator[EntityType]",
     .body = view_iter<type_list_keywords>,
     .doc = kIterDoc},
    {.kind = Kind::Method,
     .name = "_resolve",
     .signature = "(self, *, limit: int, offset: int) -> Tuple[int, List[EntityType]]",
     .body = type_list_resolve},
};

// Here `**kwargs` carries the two filters. They are absent from the signature by name, so a
// misspelt one raises no error; it is simply not read.
const rt::Member workspace_list_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', app_name: str = None, include_archived: bool = False)",
     .body = workspace_list_init},
    {.kind = Kind::Method,
     .name = "__len__",
     .signature = "(self) -> int",
     .body = view_len<workspace_list_keywords>,
     .doc = kLenDoc},
    {.kind = Kind::Method,
     .name = "__getitem__",
     .signature = "(self, index: int) -> Workspace",
     .body = view_getitem<workspace_list_keywords>,
     .doc = kGetItemDoc},
    {.kind = Kind::Method,
     .name = "__iter__",
     .signature = "(self) -> Iterator[Workspace]",
     .body = view_iter<workspace_list_keywords>,
     .doc = kIterDoc},
    {.kind = Kind::Method,
     .name = "_resolve",
     .signature = "(self, *, limit: int, offset: int, **kwargs: Any) -> Tuple[int, List[Workspace]]",
     .body = workspace_list_resolve},
};

// Kept as a named constant because the class definition below stores only a pointer into its text;
// a temporary string would leave that pointer dangling.
const std::string entity_list_doc = list_doc(nullptr, "Entity", "children", "entity.children()", "child");
const std::string revision_list_doc =
    list_doc(nullptr, "EntityRevision", "revisions", "entity.revisions()", "revision");
// The example calls the public read that returns this view, so renaming that method means changing
// the text here.
const std::string type_list_doc =
    list_doc("v14.9.0", "EntityType", "entity_types", "api.get_entity_types()", "entity_type");
const std::string workspace_list_doc =
    list_doc("v14.9.0", "Workspace", "workspaces", "api.get_workspaces()", "workspace");

}  // namespace

// Must stay below the docstring constants. Within one source file such objects are initialised in
// the order of their definition, and `c_str()` needs a string that has already been built.
const rt::ClassDef entity_list_class{
    .name = "EntityList",
    .doc = entity_list_doc.c_str(),
    .members = entity_list_members,
};
const rt::ClassDef entity_revision_list_class{
    .name = "EntityRevisionList",
    .doc = revision_list_doc.c_str(),
    .members = revision_list_members,
};
const rt::ClassDef entity_type_list_class{
    .name = "EntityTypeList",
    .doc = type_list_doc.c_str(),
    .members = type_list_members,
};
// Each definition pairs one docstring with one member table; nothing checks that the two belong
// together, so a copied block needs both names changed.
const rt::ClassDef workspace_list_class{
    .name = "WorkspaceList",
    .doc = workspace_list_doc.c_str(),
    .members = workspace_list_members,
};

}  // namespace zervan::cloudlink
