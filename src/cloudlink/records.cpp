// Platform records: User, Label, App, AppVersion and EntityType. Each stores its
// client and the record's fields; none of them sends a request.
#include <initializer_list>

#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;


/// `cls(api, id_=response_json.pop("id"), **response_json)`, shared by the records.
py::object from_json(rt::Call& call) {
    // Works on the caller's own `response_json`, which loses its "id" entry here. An answer of
    // {"id": 7, "name": "x"} with App as `cls` becomes App(api, id_=7, name="x"). `cls` comes from
    // the class method call, so a subclass builds instances of itself.
    auto [cls, api, response_json] = call.args<3>();
    py::dict keywords;
    // The pop has to come before the merge: it renames "id" to the `id_` that every record
    // constructor expects, and it keeps the old key out of the spread keywords.
    rt::set_item(keywords, "id_"_id, rt::call_with({rt::getattr(response_json, "pop"_id), {"id"_id}}));
    // The other answer keys must match the constructor's parameter names. Those it does not name
    // end up in its `**_kwargs`, so a new key in the answer does not break the call.
    return rt::call(cls, py::make_tuple(api), rt::merge_keywords(cls, keywords, response_json));
}

/// "<prefix>" + "<label>=<value>, ..." + ")" with each value formatted as an f-string does.
py::object describe(py::handle self, const char* prefix, std::initializer_list<std::pair<const char*, const rt::Id*>> fields) {
    // With prefix "App(" and the fields id and name, a record holding 3 and "demo" gives
    // "App(id=3, name=demo)". Strings appear without quotes, because the values are formatted and
    // not passed through repr.
    py::list parts;
    parts.append(py::str(prefix));
    bool first = true;
    for (auto [label, field] : fields) {
        // The separator goes in front of every field but the first, so no trailing ", " has to be
        // removed before the closing bracket.
        parts.append(py::str(std::string(first ? "" : ", ") + label + "="));
        parts.append(rt::format(rt::getattr(self, *field)));
        first = false;
    }
    parts.append(py::str(")"));
    return rt::join(parts);
}

// --- User ---------------------------------------------------------------------------

py::object user_init(rt::Call& call) {
    // The list must keep the order of the signature in `user_members`, because `store` pairs
    // fields with bound arguments by position: `id` takes `id_`, the first one after `api`.
    // Swapping two entries would raise no error and store each value under the other's name.
    store(call, {&"id"_id, &"first_name"_id, &"last_name"_id, &"email"_id, &"job_title"_id});
    return py::none();
}

py::object user_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    // The class is the module's current `User`, looked up at each comparison, and not the class of
    // `self`. An instance of a User subclass can therefore equal a plain User from either side
    // when all five fields match.
    return fields_equal(self, other, call.global("User"_id), {&"id"_id, &"first_name"_id, &"last_name"_id, &"email"_id, &"job_title"_id});
}

py::object user_full_name(rt::Call& call) {
    auto [self] = call.args<1>();
    // Built at each access from the current attributes, so a changed first or last name shows at
    // once. "Ann" and "Lee" give "Ann Lee".
    return rt::concat({rt::format(rt::getattr(self, "first_name"_id)), py::str(" "),
                       rt::format(rt::getattr(self, "last_name"_id))});
}

// Each body reads its arguments by their position in the signature text beside it, so a signature
// and its body must change together. The parameter names matter as well, since `from_json` passes
// the answer's keys as keywords.
const rt::Member user_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', *, id_: int, first_name: str, last_name: str, email: str, job_title: str, "
     "**_kwargs: Any) -> None",
     .body = user_init,
     .doc = R"(
        :param api: API instance
        :param id_: ID of the user
        :param first_name: first name of the user
        :param last_name: last name of the user
        :param email: email address of the user
        :param job_title: job title of the user
        )"},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, api: '_API', response_json: dict) -> 'User'",
     .body = from_json},
    {.kind = Kind::Method, .name = "__eq__", .signature = "(self, other: Any) -> bool", .body = user_eq},
    {.kind = Kind::Property,
     .name = "full_name",
     .signature = "(self) -> str",
     .body = user_full_name,
     .doc = " User's full name (first name + last name). "},
};

// Kept as a named string because `user_class` below holds only the pointer from `c_str()`. It must
// stay defined above that class: within one source file such objects are initialised in order of
// definition.
const std::string user_doc = std::string(" User information.\n\n    ") + kDoNotInstantiate + "\n    ";

// --- Label --------------------------------------------------------------------------

py::object label_init(rt::Call& call) {
    // Sets the attributes by hand instead of through `store`, because the color is converted
    // before it is kept.
    auto [self, api, id, name, description, color] = call.args<6>();
    rt::set_attr(self, "_api"_id, api);
    rt::set_attr(self, "id"_id, id);
    rt::set_attr(self, "name"_id, name);
    rt::set_attr(self, "description"_id, description);
    // Drops the "#" so that `from_hex` receives only what follows it: "#FF8800" becomes "FF8800".
    // A value without "#" passes through unchanged.
    py::object hex = rt::call_with({rt::getattr(color, "replace"_id), {py::str("#"), py::str("")}});
    // The attribute holds the object that `Color.from_hex` returns, not the text of the answer.
    // `label_repr` and `label_eq` thus depend on how that object formats and compares.
    rt::set_attr(self, "color"_id, rt::call_with({rt::getattr(call.global("Color"_id), "from_hex"_id), {hex}}));
    return py::none();
}

py::object label_repr(rt::Call& call) {
    // The description is left out of the text although `label_eq` compares it, so two labels that
    // print alike can still be unequal.
    return describe(call[0], "Label(", {{"id", &"id"_id}, {"name", &"name"_id}, {"color", &"color"_id}});
}

py::object label_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    // Tests `other` against the class of `self`, so the two sides are not treated alike. A plain
    // Label on the left accepts a subclass instance on the right, while a subclass instance on the
    // left answers NotImplemented for a plain Label.
    return fields_equal(self, other, rt::getattr(self, "__class__"_id), {&"id"_id, &"name"_id, &"description"_id, &"color"_id});
}

const rt::Member label_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', id_: int, name: str, description: str, color: str, **_kwargs: Any) -> None",
     .body = label_init,
     .doc = R"(
        :param api: API instance
        :param id_: ID of the Label
        :param name: Name of the Label
        :param description: Description of the Label
        :param color: Color of the Label
        )"},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, api: '_API', response_json: dict) -> 'Label'",
     .body = from_json},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = label_repr},
    {.kind = Kind::Method, .name = "__eq__", .signature = "(self, other: object) -> bool", .body = label_eq},
};

// Shared by Label, App and AppVersion, so an edit here changes the documentation of all three.
// Like `user_doc`, it must outlive the class definitions that point into it and be initialised
// before them.
const std::string versioned_doc = std::string(" ::version(v14.9.0)\n\n    ") + kDoNotInstantiate + "\n    ";

// --- App ----------------------------------------------------------------------------

py::object app_init(rt::Call& call) {
    // Only the two named values and the client are kept; whatever arrived in `**_kwargs` is
    // dropped.
    store(call, {&"id"_id, &"name"_id});
    return py::none();
}

py::object app_repr(rt::Call& call) {
    return describe(call[0], "App(", {{"id", &"id"_id}, {"name", &"name"_id}});
}

py::object app_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    // Names are compared first, and the ids are not read when the names already differ.
    return fields_equal(self, other, rt::getattr(self, "__class__"_id), {&"name"_id, &"id"_id});
}

const rt::Member app_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', id_: int, name: str, **_kwargs: Any) -> None",
     .body = app_init,
     .doc = R"(
        :param api: API instance
        :param id_: ID of the App
        :param name: Name of the App
        )"},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, api: '_API', response_json: dict) -> 'App'",
     .body = from_json},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = app_repr},
    {.kind = Kind::Method, .name = "__eq__", .signature = "(self, other: object) -> bool", .body = app_eq},
};

// --- AppVersion ---------------------------------------------------------------------

py::object app_version_init(rt::Call& call) {
    // Seven fields fill from seven consecutive arguments, so a new parameter must be added at the
    // same place here and in the signature. `created_at` stays as it was passed; no date is parsed
    // from it.
    store(call, {&"id"_id, &"tag"_id, &"status"_id, &"app_type"_id, &"sdk_version"_id, &"python_version"_id, &"created_at"_id});
    return py::none();
}

py::object app_version_repr(rt::Call& call) {
    // Shows four of the seven fields; the two version strings and the creation time are left out.
    return describe(call[0], "AppVersion(",
                    {{"id", &"id"_id}, {"tag", &"tag"_id}, {"status", &"status"_id}, {"app_type", &"app_type"_id}});
}

py::object app_version_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    // Tag and id alone decide equality. Two objects for the same version, fetched before and after
    // its `status` changed, still compare equal.
    return fields_equal(self, other, rt::getattr(self, "__class__"_id), {&"tag"_id, &"id"_id});
}

const rt::Member app_version_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', id_: int, tag: str, status: str, app_type: str, sdk_version: str, python_version: str, "
     "created_at: str, **_kwargs: Any) -> None",
     .body = app_version_init,
     .doc = R"(
        :param api: API instance
        :param id_: ID of the AppVersion
        :param tag: Tag of the AppVersion
        :param status: status of the publish
        :param app_type: type of App as defined in the App definition
        :param sdk_version: version of the SDK
        :param python_version: version of the python
        :param created_at: timestamp of creation
        )"},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, api: '_API', response_json: dict) -> 'AppVersion'",
     .body = from_json},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = app_version_repr},
    {.kind = Kind::Method, .name = "__eq__", .signature = "(self, other: object) -> bool", .body = app_version_eq},
};

// --- EntityType ---------------------------------------------------------------------

py::object entity_type_init(rt::Call& call) {
    // The pairing goes by position, so the attribute name may differ from the parameter name.
    // Answers read through `_from_json` must still carry the key "class_name", because there the
    // value is passed as a keyword.
    store(call, {&"id"_id, &"name"_id});  // `name` takes the value of `class_name`
    return py::none();
}

py::object entity_type_repr(rt::Call& call) {
    return describe(call[0], "EntityType(", {{"id", &"id"_id}, {"name", &"name"_id}});
}

py::object entity_type_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    // Uses the module's `EntityType` as it is at the time of the call, as `user_eq` does with
    // `User`, so a subclass instance on the left can equal a plain EntityType.
    return fields_equal(self, other, call.global("EntityType"_id), {&"name"_id, &"id"_id});
}

const rt::Member entity_type_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', id_: int, class_name: str, **_kwargs: Any)",
     .body = entity_type_init,
     .doc = R"(
        :param api: API instance
        :param id_: unique ID of the entity type
        :param class_name: name of the entity type (not its label)
        )"},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, api: '_API', response_json: dict) -> 'EntityType'",
     .body = from_json},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = entity_type_repr},
    {.kind = Kind::Method, .name = "__eq__", .signature = "(self, other: object) -> bool", .body = entity_type_eq},
};

const std::string entity_type_doc = std::string("\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

// The definitions come last because they borrow the docstring pointers and the member tables
// above; neither may be a temporary.
const rt::ClassDef user_class{
    .name = "User",
    .doc = user_doc.c_str(),
    .members = user_members,
};
const rt::ClassDef label_class{
    .name = "Label",
    .doc = versioned_doc.c_str(),
    .members = label_members,
};
const rt::ClassDef app_class{
    .name = "App",
    .doc = versioned_doc.c_str(),
    .members = app_members,
};
const rt::ClassDef app_version_class{
    .name = "AppVersion",
    .doc = versioned_doc.c_str(),
    .members = app_version_members,
};
const rt::ClassDef entity_type_class{
    .name = "EntityType",
    .doc = entity_type_doc.c_str(),
    .members = entity_type_members,
};

}  // namespace zervan::cloudlink
