// DraftaFileVersion: one version of a file on the vendor's cloud, a data class of the
// token it was fetched with and the version record; its content is downloaded through
// a short-lived signed address of the vendor's object storage.
#include "drafta/definitions.hpp"
#include "drafta/failures.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;
using namespace rt::literals;

// The token is a secret: the generated representation leaves it out.
py::object token_field(py::handle globals) {
    // `dataclasses` is looked up in the globals handed in, so the module's top level has to import
    // it before it defines this class.
    return rt::call_with({rt::getattr(rt::lookup_global(globals, "dataclasses"_id), "field"_id), {},
                         {{"repr"_id, py::bool_(false)}}});
}

// The order here is the parameter order of the generated `__init__`: token first, then record.
// Neither field has a default; giving one to the token alone would make the dataclass decorator
// reject `_data` after it.
const rt::Attribute fields[] = {
    {.name = "_access_token", .annotation = "str", .value = token_field},
    {.name = "_data", .annotation = "dict"},
};

/// `self._data[key]`, a missing key becoming ValueError(message) from its KeyError.
py::object data_member(rt::Call& call, const rt::Id& key, const char* message) {
    // Only KeyError is listed, so a `_data` that cannot be indexed by a string, such as None,
    // still raises its own TypeError.
    return reraise_as(call, message, {Error::Key}, [&] { return rt::get_item(rt::getattr(call[0], "_data"_id), key); });
}

py::object urn(rt::Call& call) {
    return data_member(call, "id"_id, "Could not obtain URN (id)");
}

py::object attributes(rt::Call& call) {
    return data_member(call, "attributes"_id, "Could not obtain attributes");
}

// Walks `_data["relationships"]["storage"]["meta"]["link"]["href"]` one level at a time. A key
// missing at whatever depth gives None instead of an error: with `{"relationships": {"storage":
// {}}}` the walk stops at "meta" and the result is None. `get_file` relies on this and tests for
// None itself.
py::object storage_url(rt::Call& call) {
    try {
        py::object value = rt::getattr(call[0], "_data"_id);
        for (const rt::Id* key : {&"relationships"_id, &"storage"_id, &"meta"_id, &"link"_id, &"href"_id}) {
            value = rt::get_item(value, *key);
        }
        return value;
    } catch (rt::PythonError& error) {
        // Only a missing key means "no storage". A level that is present but None raises TypeError
        // at the next lookup, and that is rethrown unchanged.
        if (!error.matches(PyExc_KeyError)) {
            throw;
        }
        return py::none();
    }
}

py::object get_file(rt::Call& call) {
    auto [self] = call.args<1>();
    // All steps up to the signed address run inside the lambda, so a ValueError, HTTPError or
    // KeyError from one of them reaches the caller under this one message. That includes the
    // narrower ValueErrors raised below. The download itself stays outside, so its errors keep
    // their own type and text.
    py::object signed_url = reraise_as(
        call, "Request to get a short-lived download URL from Drafta Platform Services failed",
        {Error::Value, Error::HTTP, Error::Key}, [&] {
            // Read through the property on `self`, which reports a missing address as None rather
            // than raising; hence the test that follows.
            py::object address = rt::getattr(self, "storage_url"_id);
            if (address.is_none()) {
                rt::raise(PyExc_ValueError, "Could not obtain storage URL");
            }
            // Looked up at call time: the top level defines this class first of the four, before
            // the later ones are bound in the module's globals.
            py::object api = call.global("_DataManagementAPI"_id);
            py::object bucket_key = rt::call_with({rt::getattr(api, "extract_bucket_key_from_url"_id), {address}});
            if (bucket_key.is_none()) {
                rt::raise(PyExc_ValueError, "Could not extract bucket_key from storage URL");
            }
            py::object object_key = rt::call_with({rt::getattr(api, "extract_object_key_from_url"_id), {address}});
            if (object_key.is_none()) {
                rt::raise(PyExc_ValueError, "Could not extract object_key from storage URL");
            }
            // Both keys must be known by now, since together they name the stored object. The
            // token is read from the instance only for this call.
            py::object signed_s3_url_data = rt::call_with({
                rt::getattr(api, "get_signed_s3_url"_id), {},
                {{"bucket_key"_id, bucket_key}, {"object_key"_id, object_key},
                 {"access_token"_id, rt::getattr(self, "_access_token"_id)}}});
            // A reply without "url" raises KeyError, which is in the list above and so ends in the
            // same message.
            return rt::get_item(signed_s3_url_data, "url"_id);
        });
    // The signed address carries its own authorisation: no headers go with it.
    return rt::call_with({rt::getattr(call.global("File"_id), "from_url"_id), {signed_url}});
}

// --- docstrings ------------------------------------------------------------------------

const char* const kDoc = R"( ::version(v14.25.0)

    .. warning:: Do not instantiate this class directly, it is created from `DraftaFile`.
    )";

const char* const kUrnDoc =
    R"( Gets the unique resource name (also called "id") of this version of the file on the Drafta cloud storage.

        :return: the URN of this version
        )";

const char* const kAttributesDoc = R"( Gets the attributes of this version.

        :return: the attributes of this version, as the Drafta Platform Services report them
        )";

const char* const kStorageUrlDoc = R"( ::version(v14.26.0)

        Gets the storage URL of this version of the file.

        :return: the object-storage address of the content, or None when the version has none
        )";

const char* const kGetFileDoc = R"( Downloads the content of this version of the file from the Drafta cloud storage.

        :return: the content of this version
        )";

const rt::Member members[] = {
    {.kind = Kind::Property, .name = "urn",
     .signature = "(self) -> str",
     .body = urn, .doc = kUrnDoc},
    {.kind = Kind::Property, .name = "attributes",
     .signature = "(self) -> dict",
     .body = attributes, .doc = kAttributesDoc},
    {.kind = Kind::Property, .name = "storage_url",
     .signature = "(self) -> Optional[str]",
     .body = storage_url, .doc = kStorageUrlDoc},
    {.kind = Kind::Method, .name = "get_file",
     .signature = "(self) -> File",
     .body = get_file, .doc = kGetFileDoc},
};

}  // namespace

// The decorator builds `__init__`, `__repr__` and `__eq__` from the two annotated fields; the
// properties are not fields. The token is left out of the representation only, so two versions
// with the same record but different tokens compare unequal. With the decorator's defaults the
// instances are also unhashable.
const rt::ClassDef file_version_class{
    .name = "DraftaFileVersion",
    .doc = kDoc,
    .members = members,
    .attributes = fields,
    .decorator = "dataclasses.dataclass",
};

}  // namespace zervan::drafta
