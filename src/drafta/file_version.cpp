// DraftaFileVersion: one version of a file on the vendor's cloud, a data class of the
// token it was fetched with and the version record; its content is downloaded through
// a short-lived signed address of the vendor's object storage.
#include "drafta/definitions.hpp"
#include "drafta/failures.hpp"
#include "drafta/names.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;

constinit rt::Id k_dataclasses{"dataclasses"};
constinit rt::Id k_field{"field"};
constinit rt::Id k_repr{"repr"};
constinit rt::Id k_storage_url{"storage_url"};
constinit rt::Id k_relationships{"relationships"};
constinit rt::Id k_storage{"storage"};
constinit rt::Id k_meta{"meta"};
constinit rt::Id k_link{"link"};
constinit rt::Id k_href{"href"};
constinit rt::Id k_extract_bucket_key{"extract_bucket_key_from_url"};
constinit rt::Id k_extract_object_key{"extract_object_key_from_url"};
constinit rt::Id k_get_signed_s3_url{"get_signed_s3_url"};
constinit rt::Id k_bucket_key{"bucket_key"};
constinit rt::Id k_object_key{"object_key"};
constinit rt::Id k_from_url{"from_url"};

// The token is a secret: the generated representation leaves it out.
py::object token_field(py::handle globals) {
    return rt::call_with(rt::getattr(rt::lookup_global(globals, k_dataclasses), k_field), {},
                         {{k_repr, py::bool_(false)}});
}

const rt::Attribute fields[] = {
    {"_access_token", "str", token_field},
    {"_data", "dict"},
};

/// `self._data[key]`, a missing key becoming ValueError(message) from its KeyError.
py::object data_member(rt::Call& call, const rt::Id& key, const char* message) {
    return reraise_as(call, message, {Error::Key}, [&] { return rt::get_item(rt::getattr(call[0], k_data_attr), key); });
}

py::object urn(rt::Call& call) {
    return data_member(call, k_id, "Could not obtain URN (id)");
}

py::object attributes(rt::Call& call) {
    return data_member(call, k_attributes, "Could not obtain attributes");
}

py::object storage_url(rt::Call& call) {
    try {
        py::object value = rt::getattr(call[0], k_data_attr);
        for (const rt::Id* key : {&k_relationships, &k_storage, &k_meta, &k_link, &k_href}) {
            value = rt::get_item(value, *key);
        }
        return value;
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_KeyError)) {
            throw;
        }
        return py::none();
    }
}

py::object get_file(rt::Call& call) {
    auto [self] = call.args<1>();
    py::object signed_url = reraise_as(
        call, "Request to get a short-lived download URL from Drafta Platform Services failed",
        {Error::Value, Error::HTTP, Error::Key}, [&] {
            py::object address = rt::getattr(self, k_storage_url);
            if (address.is_none()) {
                rt::raise(PyExc_ValueError, "Could not obtain storage URL");
            }
            py::object api = call.global(k_DataManagementAPI);
            py::object bucket_key = rt::getattr(api, k_extract_bucket_key)(address);
            if (bucket_key.is_none()) {
                rt::raise(PyExc_ValueError, "Could not extract bucket_key from storage URL");
            }
            py::object object_key = rt::getattr(api, k_extract_object_key)(address);
            if (object_key.is_none()) {
                rt::raise(PyExc_ValueError, "Could not extract object_key from storage URL");
            }
            py::object signed_s3_url_data = rt::call_with(
                rt::getattr(api, k_get_signed_s3_url), {},
                {{k_bucket_key, bucket_key}, {k_object_key, object_key},
                 {k_access_token, rt::getattr(self, k_access_token_attr)}});
            return rt::get_item(signed_s3_url_data, k_url);
        });
    // The signed address carries its own authorisation: no headers go with it.
    return rt::getattr(call.global(k_File), k_from_url)(signed_url);
}

const rt::Member members[] = {
    {Kind::Property, "urn", "(self) -> str", urn,
     R"( Gets the unique resource name (also called "id") of this version of the file on the Drafta cloud storage.

        :return: the URN of this version
        )"},
    {Kind::Property, "attributes", "(self) -> dict", attributes, R"( Gets the attributes of this version.

        :return: the attributes of this version, as the Drafta Platform Services report them
        )"},
    {Kind::Property, "storage_url", "(self) -> Optional[str]", storage_url, R"( ::version(v14.26.0)

        Gets the storage URL of this version of the file.

        :return: the object-storage address of the content, or None when the version has none
        )"},
    {Kind::Method, "get_file", "(self) -> File", get_file,
     R"( Downloads the content of this version of the file from the Drafta cloud storage.

        :return: the content of this version
        )"},
};

}  // namespace

const rt::ClassDef file_version_class{"DraftaFileVersion", R"( ::version(v14.25.0)

    .. warning:: Do not instantiate this class directly, it is created from `DraftaFile`.
    )",
                                      members, nullptr, fields, "dataclasses.dataclass"};

}  // namespace zervan::drafta
