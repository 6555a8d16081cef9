// Platform records: User, Label, App, AppVersion and EntityType. Each stores its
// client and the record's fields; none of them sends a request.
#include <initializer_list>

#include "cloudlink/definitions.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

namespace {

using rt::Kind;

constinit rt::Id k_from_hex{"from_hex"};
constinit rt::Id k_first_name{"first_name"};
constinit rt::Id k_last_name{"last_name"};
constinit rt::Id k_email{"email"};
constinit rt::Id k_job_title{"job_title"};
constinit rt::Id k_color{"color"};
constinit rt::Id k_tag{"tag"};
constinit rt::Id k_app_type{"app_type"};
constinit rt::Id k_sdk_version{"sdk_version"};
constinit rt::Id k_python_version{"python_version"};

void set(py::handle obj, const rt::Id& name, py::handle value) {
    if (PyObject_SetAttr(obj.ptr(), name.get().ptr(), value.ptr()) < 0) {
        rt::throw_current();
    }
}

/// `cls(api, id_=response_json.pop("id"), **response_json)`, shared by the records.
py::object from_json(rt::Call& call) {
    auto [cls, api, response_json] = call.args<3>();
    py::dict keywords;
    keywords["id_"] = rt::getattr(response_json, k_pop)("id");
    return rt::call(cls, py::make_tuple(api), rt::merge_keywords(cls, keywords, response_json));
}

/// "<prefix>" + "<label>=<value>, ..." + ")" with each value formatted as an f-string does.
py::object describe(py::handle self, const char* prefix, std::initializer_list<std::pair<const char*, const rt::Id*>> fields) {
    py::list parts;
    parts.append(py::str(prefix));
    bool first = true;
    for (auto [label, field] : fields) {
        parts.append(py::str(std::string(first ? "" : ", ") + label + "="));
        parts.append(rt::format(rt::getattr(self, *field)));
        first = false;
    }
    parts.append(py::str(")"));
    return py::str("").attr("join")(parts);
}

// --- User ---------------------------------------------------------------------------

py::object user_init(rt::Call& call) {
    store(call, {&k_id, &k_first_name, &k_last_name, &k_email, &k_job_title});
    return py::none();
}

py::object user_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    return fields_equal(self, other, call.global(k_User), {&k_id, &k_first_name, &k_last_name, &k_email, &k_job_title});
}

py::object user_full_name(rt::Call& call) {
    auto [self] = call.args<1>();
    return rt::concat({rt::format(rt::getattr(self, k_first_name)), py::str(" "),
                       rt::format(rt::getattr(self, k_last_name))});
}

const rt::Member user_members[] = {
    {Kind::Method, "__init__",
     "(self, api: '_API', *, id_: int, first_name: str, last_name: str, email: str, job_title: str, "
     "**_kwargs: Any) -> None",
     user_init, R"(
        :param api: API instance
        :param id_: ID of the user
        :param first_name: first name of the user
        :param last_name: last name of the user
        :param email: email address of the user
        :param job_title: job title of the user
        )"},
    {Kind::ClassMethod, "_from_json", "(cls, api: '_API', response_json: dict) -> 'User'", from_json},
    {Kind::Method, "__eq__", "(self, other: Any) -> bool", user_eq},
    {Kind::Property, "full_name", "(self) -> str", user_full_name, " User's full name (first name + last name). "},
};

const std::string user_doc = std::string(" User information.\n\n    ") + kDoNotInstantiate + "\n    ";

// --- Label --------------------------------------------------------------------------

py::object label_init(rt::Call& call) {
    auto [self, api, id, name, description, color] = call.args<6>();
    set(self, k_api_attr, api);
    set(self, k_id, id);
    set(self, k_name, name);
    set(self, k_description, description);
    py::object hex = rt::getattr(color, k_replace)("#", "");
    set(self, k_color, rt::getattr(call.global(k_Color), k_from_hex)(hex));
    return py::none();
}

py::object label_repr(rt::Call& call) {
    return describe(call[0], "Label(", {{"id", &k_id}, {"name", &k_name}, {"color", &k_color}});
}

py::object label_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    return fields_equal(self, other, rt::getattr(self, k_dunder_class), {&k_id, &k_name, &k_description, &k_color});
}

const rt::Member label_members[] = {
    {Kind::Method, "__init__",
     "(self, api: '_API', id_: int, name: str, description: str, color: str, **_kwargs: Any) -> None", label_init,
     R"(
        :param api: API instance
        :param id_: ID of the Label
        :param name: Name of the Label
        :param description: Description of the Label
        :param color: Color of the Label
        )"},
    {Kind::ClassMethod, "_from_json", "(cls, api: '_API', response_json: dict) -> 'Label'", from_json},
    {Kind::Method, "__repr__", "(self) -> str", label_repr},
    {Kind::Method, "__eq__", "(self, other: object) -> bool", label_eq},
};

const std::string versioned_doc = std::string(" ::version(v14.9.0)\n\n    ") + kDoNotInstantiate + "\n    ";

// --- App ----------------------------------------------------------------------------

py::object app_init(rt::Call& call) {
    store(call, {&k_id, &k_name});
    return py::none();
}

py::object app_repr(rt::Call& call) {
    return describe(call[0], "App(", {{"id", &k_id}, {"name", &k_name}});
}

py::object app_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    return fields_equal(self, other, rt::getattr(self, k_dunder_class), {&k_name, &k_id});
}

const rt::Member app_members[] = {
    {Kind::Method, "__init__", "(self, api: '_API', id_: int, name: str, **_kwargs: Any) -> None", app_init, R"(
        :param api: API instance
        :param id_: ID of the App
        :param name: Name of the App
        )"},
    {Kind::ClassMethod, "_from_json", "(cls, api: '_API', response_json: dict) -> 'App'", from_json},
    {Kind::Method, "__repr__", "(self) -> str", app_repr},
    {Kind::Method, "__eq__", "(self, other: object) -> bool", app_eq},
};

// --- AppVersion ---------------------------------------------------------------------

py::object app_version_init(rt::Call& call) {
    store(call, {&k_id, &k_tag, &k_status, &k_app_type, &k_sdk_version, &k_python_version, &k_created_at});
    return py::none();
}

py::object app_version_repr(rt::Call& call) {
    return describe(call[0], "AppVersion(",
                    {{"id", &k_id}, {"tag", &k_tag}, {"status", &k_status}, {"app_type", &k_app_type}});
}

py::object app_version_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    return fields_equal(self, other, rt::getattr(self, k_dunder_class), {&k_tag, &k_id});
}

const rt::Member app_version_members[] = {
    {Kind::Method, "__init__",
     "(self, api: '_API', id_: int, tag: str, status: str, app_type: str, sdk_version: str, python_version: str, "
     "created_at: str, **_kwargs: Any) -> None",
     app_version_init, R"(
        :param api: API instance
        :param id_: ID of the AppVersion
        :param tag: Tag of the AppVersion
        :param status: status of the publish
        :param app_type: type of App as defined in the App definition
        :param sdk_version: version of the SDK
        :param python_version: version of the python
        :param created_at: timestamp of creation
        )"},
    {Kind::ClassMethod, "_from_json", "(cls, api: '_API', response_json: dict) -> 'AppVersion'", from_json},
    {Kind::Method, "__repr__", "(self) -> str", app_version_repr},
    {Kind::Method, "__eq__", "(self, other: object) -> bool", app_version_eq},
};

// --- EntityType ---------------------------------------------------------------------

py::object entity_type_init(rt::Call& call) {
    store(call, {&k_id, &k_name});  // `name` takes the value of `class_name`
    return py::none();
}

py::object entity_type_repr(rt::Call& call) {
    return describe(call[0], "EntityType(", {{"id", &k_id}, {"name", &k_name}});
}

py::object entity_type_eq(rt::Call& call) {
    auto [self, other] = call.args<2>();
    return fields_equal(self, other, call.global(k_EntityType), {&k_name, &k_id});
}

const rt::Member entity_type_members[] = {
    {Kind::Method, "__init__", "(self, api: '_API', id_: int, class_name: str, **_kwargs: Any)", entity_type_init,
     R"(
        :param api: API instance
        :param id_: unique ID of the entity type
        :param class_name: name of the entity type (not its label)
        )"},
    {Kind::ClassMethod, "_from_json", "(cls, api: '_API', response_json: dict) -> 'EntityType'", from_json},
    {Kind::Method, "__repr__", "(self) -> str", entity_type_repr},
    {Kind::Method, "__eq__", "(self, other: object) -> bool", entity_type_eq},
};

const std::string entity_type_doc = std::string("\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

const rt::ClassDef user_class{"User", user_doc.c_str(), user_members};
const rt::ClassDef label_class{"Label", versioned_doc.c_str(), label_members};
const rt::ClassDef app_class{"App", versioned_doc.c_str(), app_members};
const rt::ClassDef app_version_class{"AppVersion", versioned_doc.c_str(), app_version_members};
const rt::ClassDef entity_type_class{"EntityType", entity_type_doc.c_str(), entity_type_members};

}  // namespace zervan::cloudlink
