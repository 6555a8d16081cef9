// What the platform answered about an entity: _ResolvedEntity (one fetched entity)
// and EntityRevision (one stored revision). Neither sends a request.
#include "cloudlink/definitions.hpp"
#include "cloudlink/resources.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

using rt::Kind;

/// `from .parametrization import <name>`, run at each call: the package's module is
/// only needed once there is something to deserialise.
py::object from_parametrization(const rt::Call& call, const rt::Id& name) {
    // Level 1 makes this a relative import, resolved against the package named in the calling
    // module's globals.
    py::object module = rt::import_module(call.globals(), "parametrization", py::make_tuple(name.get()), 1);
    return rt::import_from(module, name);
}

// --- _ResolvedEntity ----------------------------------------------------------------

py::object resolved_init(rt::Call& call) {
    // The last two values go to underscored attributes, which the properties `last_saved_params`
    // and `last_saved_summary` read through `kept`. Both parameters default to None, which stands
    // for "not present".
    store(call, {&"name"_id, &"id"_id, &"entity_type"_id, &"_last_saved_params"_id, &"_last_saved_summary"_id});
    return py::none();
}

py::object resolved_repr(rt::Call& call) {
    // The fixed word, not the class name: this is what app code knows as an entity.
    return rt::concat({py::str("Entity(id="), rt::format(rt::getattr(call[0], "id"_id)), py::str(")")});
}

// Builds the entity from the inside out: first its EntityType, then the params and summary if the
// answer has them, and finally `cls` with all of them in the order of the constructor's signature.
py::object resolved_from_json(rt::Call& call) {
    auto [cls, response_json, api, workspace_id] = call.args<4>();
    py::object id = rt::get_item(response_json, "id"_id);
    py::object entity_type_class = call.global("EntityType"_id);
    py::object type_id = rt::get_item(response_json, "entity_type"_id);
    // Built from two flat keys of the answer, passed by position, so "entity_type_name" fills
    // `class_name` although the keys differ.
    py::object entity_type =
        rt::call_with({entity_type_class, {api, type_id, rt::get_item(response_json, "entity_type_name"_id)}});

    py::object properties = rt::get_or_none(response_json, "properties"_id);
    py::object param_types = rt::get_or_none(response_json, "param_types"_id);
    py::object params = py::none();
    // None and an empty mapping both skip deserialising and leave `params` as None, so reading
    // `last_saved_params` later raises AttributeError. An entity without stored properties
    // therefore never needs the parametrization module for its params.
    if (rt::truthy(properties)) {
        // The workspace, the entity id and the client go along as context for the deserialiser,
        // next to the types and raw values.
        params = rt::call_with({from_parametrization(call, "_deserialize_params"_id), {param_types, properties},
                               {{"workspace_id"_id, workspace_id}, {"entity_id"_id, id}, {"api"_id, api}}});
    }
    py::object summary = rt::get_or_none(response_json, "summary"_id);
    // Tests for None and not for truth, unlike the properties above: an empty summary is still
    // deserialised and counts as present.
    if (!summary.is_none()) {
        summary = rt::call_with({from_parametrization(call, "_deserialize_summary"_id), {summary}});
    }
    py::object name = rt::get_item(response_json, "name"_id);
    return rt::call_with({cls, {api, name, id, entity_type, params, summary}});
}

/// The kept value of `field`, or AttributeError `message` when there is none.
py::object kept(rt::Call& call, const rt::Id& field, const char* message) {
    // None is the only sign of absence. An empty but deserialised value is returned as it is,
    // since only `is_none` is tested.
    py::object value = rt::getattr(call[0], field);
    if (value.is_none()) {
        rt::raise(PyExc_AttributeError, message);
    }
    return value;
}

py::object resolved_last_saved_params(rt::Call& call) {
    // The message names both reasons for a missing value, because the stored None cannot tell them
    // apart.
    return kept(call, "_last_saved_params"_id,
                "`params` are not present because the entity type has no parametrization, or `include_params` is "
                "not set to `True`");
}

py::object resolved_last_saved_summary(rt::Call& call) {
    return kept(call, "_last_saved_summary"_id, "`last_saved_summary` is not present");
}

const rt::Member resolved_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', name: str, id_: int, entity_type: EntityType, params: Munch = None, "
     "summary: Munch = None)",
     .body = resolved_init,
     .doc = R"(
        :param api: API instance
        :param name: name of the entity
        :param id_: id of the entity
        :param entity_type: type of the entity
        :param params: params of the last saved revision (must already be deserialized)
        :param summary: summary of the last saved revision (must already be deserialized)
        )"},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = resolved_repr},
    {.kind = Kind::ClassMethod,
     .name = "from_json",
     .signature = "(cls, response_json: dict, *, api: '_API', workspace_id: int) -> '_ResolvedEntity'",
     .body = resolved_from_json},
    {.kind = Kind::Property,
     .name = "last_saved_params",
     .signature = "(self) -> Munch",
     .body = resolved_last_saved_params},
    {.kind = Kind::Property,
     .name = "last_saved_summary",
     .signature = "(self) -> Munch",
     .body = resolved_last_saved_summary},
};

// --- EntityRevision -----------------------------------------------------------------

/// The revision's creation time as a naive datetime. The documented form carries a
/// fraction of a second; a revision stamped on a whole second comes without it and
/// is read too. Any other text raises the ValueError of the documented form.
py::object parse_created_at(const rt::Call& call, py::handle text) {
    // Looked up through the module's `datetime` global at each call, then used for both forms.
    py::object strptime = rt::getattr(rt::getattr(call.global("datetime"_id), "datetime"_id), "strptime"_id);
    py::object with_fraction;
    // A text ending in "T10:20:30.25Z" is read here, with the fraction as 250000 microseconds. The
    // "Z" is matched as a plain letter, so the result carries no time zone. Only ValueError is
    // caught; a value that is not a string raises its TypeError straight to the caller.
    py::object date = rt::try_except(PyExc_ValueError, with_fraction, [&] {
        return rt::call_with({strptime, {text, py::str("%Y-%m-%dT%H:%M:%S.%fZ")}});
    });
    // `with_fraction` stays null unless the first attempt failed, so it serves as the success
    // flag. `date` is only meaningful when it is null.
    if (!with_fraction) {
        return date;
    }
    {
        // The whole-second form is tried in the handler of the first form's error.
        rt::Handling handling(with_fraction);
        py::object whole_second;
        date = rt::try_except(PyExc_ValueError, whole_second, [&] {
            // Reads a text ending in "T10:20:30Z", which the first form rejects for want of the
            // fraction.
            return rt::call_with({strptime, {text, py::str("%Y-%m-%dT%H:%M:%SZ")}});
        });
        if (!whole_second) {
            return date;
        }
    }
    // Reached only when both forms failed. The first error is raised, so the caller's message
    // names the format with the fraction; the second error is dropped.
    rt::reraise(with_fraction);
}

py::object revision_init(rt::Call& call) {
    // Follows the signature's order: id, params, creation date, previous revision.
    // `previous_revision_id` is None when the caller leaves it out.
    store(call, {&"id"_id, &"params"_id, &"created_date"_id, &"previous_revision_id"_id});
    return py::none();
}

py::object revision_repr(rt::Call& call) {
    py::handle self = call[0];
    // Takes the class name from the instance, unlike `resolved_repr` with its fixed word, so a
    // subclass prints under its own name.
    return rt::concat({class_name(self),
                       py::str("(created_date="), rt::format(rt::getattr(self, "created_date"_id)), py::str(")")});
}

py::object revision_from_json(rt::Call& call) {
    auto [cls, response_json, api, workspace_id, entity_id] = call.args<5>();
    py::object param_types = rt::get_or_none(response_json, "param_types"_id);
    // Fetched without a condition: a revision's params always go through the deserialiser, even
    // when "properties" is None. `resolved_from_json` skips the call in that case.
    py::object deserialize = from_parametrization(call, "_deserialize_params"_id);
    // `entity_id` comes from the caller here, because the "id" in this answer is that of the
    // revision and not of the entity.
    py::object params =
        rt::call_with({deserialize,
                       {param_types, rt::get_or_none(response_json, "properties"_id)},
                       {{"workspace_id"_id, workspace_id}, {"entity_id"_id, entity_id}, {"api"_id, api}}});
    py::object id = rt::get_item(response_json, "id"_id);
    // The answer's "created_at" text becomes a datetime here, so a malformed time stops the
    // revision from being built.
    py::object created_date = parse_created_at(call, rt::get_item(response_json, "created_at"_id));
    return rt::call_with({cls, {api, id, params, created_date},
                         {{"previous_revision_id"_id, rt::get_or_none(response_json, "previous_revision_id"_id)}}});
}

const rt::Member revision_members[] = {
    {.kind = Kind::Method,
     .name = "__init__",
     .signature = "(self, api: '_API', id_: int, params: Munch, created_date: datetime.datetime, "
     "previous_revision_id: Optional[int] = None)",
     .body = revision_init,
     .doc = R"(
        :param api: API instance
        :param id_: id of the revision
        :param params: stored params of the revision
        :param created_date: date and time of creation
        :param previous_revision_id: id of the previous revision, for diffing (None for the first revision)
        )"},
    {.kind = Kind::Method, .name = "__repr__", .signature = "(self) -> str", .body = revision_repr},
    {.kind = Kind::ClassMethod,
     .name = "_from_json",
     .signature = "(cls, response_json: dict, *, api: '_API', workspace_id: int, entity_id: int) -> 'EntityRevision'",
     .body = revision_from_json},
};

// Must stay above `entity_revision_class`, which keeps a pointer into this string.
const std::string revision_doc = std::string("\n    ") + kDoNotInstantiate + "\n    ";

}  // namespace

const rt::ClassDef resolved_entity_class{
    .name = "_ResolvedEntity",
    .doc = " Entity that has been resolved through a get-request. Can be done both with or without params. ",
    .members = resolved_members,
};
const rt::ClassDef entity_revision_class{
    .name = "EntityRevision",
    .doc = revision_doc.c_str(),
    .members = revision_members,
};

}  // namespace zervan::cloudlink
