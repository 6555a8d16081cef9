// DraftaFile: the handle of one file on the vendor's cloud, made from its web URL. The
// project id and URN come from the URL; the hub, the latest version and the AEC data
// model element group are asked of the vendor once per handle and token, and cached.
#include <string>

#include "drafta/definitions.hpp"
#include "drafta/failures.hpp"
#include "drafta/names.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;

constinit rt::Id k_url_attr{"_url"};
constinit rt::Id k_latest_version_attr{"_latest_version"};
constinit rt::Id k_hub_attr{"_hub"};
constinit rt::Id k_element_group_attr{"_aec_data_model_element_group"};
constinit rt::Id k_latest_version_token{"_latest_version_token"};
constinit rt::Id k_hub_token{"_hub_token"};
constinit rt::Id k_element_group_token{"_aec_data_model_element_group_token"};
constinit rt::Id k_extract_item_id{"extract_item_id_from_url"};
constinit rt::Id k_extract_project_id{"extract_project_id_from_url"};
constinit rt::Id k_get_hub_method{"_get_hub"};
constinit rt::Id k_get_region{"get_region"};
constinit rt::Id k_get_project{"get_project"};
constinit rt::Id k_get_item_tip{"get_item_tip"};
constinit rt::Id k_get_element_groups_by_hub{"get_element_groups_by_hub"};
constinit rt::Id k_item_id{"item_id"};
constinit rt::Id k_file_urn{"file_urn"};
constinit rt::Id k_extend{"extend"};
constinit rt::Id k_hubs{"hubs"};
constinit rt::Id k_results{"results"};
constinit rt::Id k_pagination{"pagination"};
constinit rt::Id k_element_groups_by_hub{"elementGroupsByHub"};

// A server that keeps answering with a next cursor must not keep the walk over the
// AEC data model hubs going for ever. No account comes near this many pages.
constexpr int kMaxAecHubPages = 1000;

// --- caches -----------------------------------------------------------------------------

/// One cache of the handle: the attribute holding the answer and the one holding the
/// token it was fetched with. An answer is only ever handed back for that same token,
/// so a cached version never passes one caller's token on to another.
struct Cache {
    const rt::Id& value;
    const rt::Id& token;
};

constexpr Cache latest_version_cache{k_latest_version_attr, k_latest_version_token};
constexpr Cache hub_cache{k_hub_attr, k_hub_token};
constexpr Cache element_group_cache{k_element_group_attr, k_element_group_token};

/// The cached answer when it is truthy and was fetched with `token`, else null.
py::object cached(py::handle self, const Cache& cache, py::handle token) {
    py::object value = rt::getattr(self, cache.value);
    if (!rt::truthy(value) || !rt::truthy(rt::compare(rt::getattr(self, cache.token), token, Py_EQ))) {
        return {};
    }
    return value;
}

void fill(py::handle self, const Cache& cache, py::handle value, py::handle token) {
    py::setattr(self, cache.value.get(), value);
    py::setattr(self, cache.token.get(), token);
}

// --- from the URL -----------------------------------------------------------------------

py::object init(rt::Call& call) {
    auto [self, url] = call.args<2>();
    py::setattr(self, k_url_attr.get(), url);
    for (const Cache* cache : {&latest_version_cache, &hub_cache, &element_group_cache}) {
        fill(self, *cache, py::none(), py::none());
    }
    return py::none();
}

py::object url(rt::Call& call) {
    return rt::getattr(call[0], k_url_attr);
}

/// `_DataManagementAPI.<extract>(self._url)`, ValueError(message) when it finds nothing.
py::object id_from_url(rt::Call& call, const rt::Id& extract, const char* message) {
    py::object id = rt::getattr(call.global(k_DataManagementAPI), extract)(rt::getattr(call[0], k_url_attr));
    if (!rt::truthy(id)) {
        rt::raise(PyExc_ValueError, message);
    }
    return id;
}

py::object urn(rt::Call& call) {
    return id_from_url(call, k_extract_item_id, "Could not extract urn (item id) from URL");
}

py::object project_id(rt::Call& call) {
    return id_from_url(call, k_extract_project_id, "Could not extract project id from URL");
}

// --- the hub of the data-management API --------------------------------------------------

py::object get_hub(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    if (py::object hub = cached(self, hub_cache, access_token)) {
        return hub;
    }
    py::object hubs = reraise_as(call, "Request to get hubs from Drafta Platform Services failed",
                                 {Error::HTTP, Error::Key}, [&] {
                                     py::object hubs_data = rt::call_with(
                                         rt::getattr(call.global(k_DataManagementAPI), k_get_hubs), {},
                                         {{k_access_token, access_token}});
                                     return rt::get_item(hubs_data, k_data);
                                 });
    for (py::handle hub : hubs) {
        py::object hub_id = rt::getattr(hub, k_get)(k_id.get());
        if (!rt::truthy(hub_id)) {
            continue;
        }
        try {
            rt::call_with(rt::getattr(call.global(k_DataManagementAPI), k_get_project), {},
                          {{k_hub_id, hub_id}, {k_project_id, rt::getattr(self, k_project_id)},
                           {k_access_token, access_token}});
        } catch (py::error_already_set& error) {
            if (caught(call, error, {Error::HTTP})) {
                continue;  // the project is not in this hub
            }
            py::object cause = caught(call, error, {Error::Value});
            if (!cause) {
                throw;
            }
            fail_from("Request to get project from Drafta Platform Services failed", cause);
        }
        fill(self, hub_cache, hub, access_token);
        return py::reinterpret_borrow<py::object>(hub);
    }
    rt::raise(PyExc_ValueError, "No hub found");
}

py::object get_hub_id(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    return reraise_as(call, "Could not obtain hub id", {Error::Value, Error::Key},
                      [&] { return rt::get_item(rt::getattr(self, k_get_hub_method)(access_token), k_id); });
}

py::object get_region(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    return reraise_as(call, "Could not obtain hub region", {Error::Value}, [&] {
        py::object hub = rt::getattr(self, k_get_hub_method)(access_token);
        return rt::get_item(rt::get_item(hub, k_attributes), k_region);
    });
}

// --- the latest version ------------------------------------------------------------------

py::object get_latest_version(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    if (py::object version = cached(self, latest_version_cache, access_token)) {
        return version;
    }
    py::object latest_version_data = reraise_as(
        call, "Request to get latest item version from Drafta Platform Services failed",
        {Error::Value, Error::HTTP, Error::Key}, [&] {
            py::object project = rt::getattr(self, k_project_id);
            py::object item_tip_data =
                rt::call_with(rt::getattr(call.global(k_DataManagementAPI), k_get_item_tip), {},
                              {{k_project_id, project}, {k_item_id, rt::getattr(self, k_urn)},
                               {k_access_token, access_token}});
            return rt::get_item(item_tip_data, k_data);
        });
    py::object version = rt::call_with(call.global(k_DraftaFileVersion), {},
                                       {{k_access_token_attr, access_token}, {k_data_attr, latest_version_data}});
    fill(self, latest_version_cache, version, access_token);
    return version;
}

// --- the AEC data model element group ----------------------------------------------------

/// Every hub of the AEC data model in `region`, page after page until the cursor runs out.
py::list aec_hubs(const rt::Call& call, py::handle region, py::handle access_token) {
    const char* const failed = "Request to get AEC Data Model hubs from Drafta Platform Services failed";
    py::list hubs;
    bool last_page_read = false;
    reraise_as(call, failed, {Error::HTTP, Error::Key}, [&] {
        py::object cursor = py::none();
        for (int page = 0; page < kMaxAecHubPages && !last_page_read; ++page) {
            py::object aec_hubs_data =
                rt::call_with(rt::getattr(call.global(k_AECDataModelAPI), k_get_hubs), {},
                              {{k_region, region}, {k_access_token, access_token}, {k_cursor, cursor}});
            py::object page_hubs = rt::get_item(rt::get_item(aec_hubs_data, k_data), k_hubs);
            rt::getattr(hubs, k_extend)(rt::get_item(page_hubs, k_results));
            cursor = rt::get_item(rt::get_item(page_hubs, k_pagination), k_cursor);
            last_page_read = !rt::truthy(cursor);
        }
        return py::none();
    });
    if (!last_page_read) {
        py::str reason("The AEC Data Model hubs still had a next page after " + std::to_string(kMaxAecHubPages) +
                       " pages");
        fail_from(failed, rt::steal_or_throw(PyObject_CallOneArg(PyExc_ValueError, reason.ptr())));
    }
    return hubs;
}

py::object get_aec_data_model_element_group_id(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    if (py::object group = cached(self, element_group_cache, access_token)) {
        return rt::get_item(group, k_id);
    }
    py::object region = rt::getattr(self, k_get_region)(access_token);
    for (py::handle aec_hub : aec_hubs(call, region, access_token)) {
        try {
            py::object hub_id = rt::get_item(aec_hub, k_id);
            py::object aec_element_groups_data = rt::call_with(
                rt::getattr(call.global(k_AECDataModelAPI), k_get_element_groups_by_hub), {},
                {{k_hub_id, hub_id}, {k_region, region}, {k_access_token, access_token},
                 {k_file_urn, rt::getattr(self, k_urn)}});
            py::object element_groups =
                rt::get_item(rt::get_item(rt::get_item(aec_element_groups_data, k_data), k_element_groups_by_hub), k_results);
            py::object group = rt::get_item(element_groups, py::int_(0));
            // Only a record with an id is cached: one without would answer every later call with a KeyError.
            py::object group_id = rt::get_item(group, k_id);
            fill(self, element_group_cache, group, access_token);
            return group_id;
        } catch (py::error_already_set& error) {
            if (caught(call, error, {Error::HTTP, Error::Key, Error::Index})) {
                continue;  // no element group of this file in this hub
            }
            py::object cause = caught(call, error, {Error::Value});
            if (!cause) {
                throw;
            }
            fail_from("Request to get AEC Data Model element groups from Drafta Platform Services failed", cause);
        }
    }
    rt::raise(PyExc_ValueError, "AEC Data Model Element Group ID not found");
}

const char* const kVersion = " ::version(v14.26.0)\n\n        ";

const std::string urn_doc = std::string(kVersion) + R"(Gets the unique resource name (also called "id") of this file.

        :return: the URN (item id), taken from the URL of the file
        )";

const std::string project_id_doc = std::string(kVersion) + R"(Gets the id of the project this file belongs to.

        :return: the project id, taken from the URL of the file
        )";

const std::string hub_id_doc = std::string(kVersion) + R"(Gets the id of the hub this file belongs to.

        :param access_token: Drafta Platform Services token with which the file is accessed
        :return: the hub id
        )";

const std::string region_doc = std::string(kVersion) + R"(Gets the region of the hub this file belongs to.

        :param access_token: Drafta Platform Services token with which the file is accessed
        :return: the region of the hub
        )";

const std::string element_group_doc = std::string(kVersion) +
                                      R"(Gets the AEC Data Model element group id associated with this file.

        :param access_token: Drafta Platform Services token with which the file is accessed
        :return: the id of the element group
        )";

const rt::Member members[] = {
    {Kind::Method, "__init__", "(self, url: str)", init},
    {Kind::Property, "url", "(self) -> str", url, R"( Gets the URL of the file on the Drafta cloud storage.

        :return: the URL of the file
        )"},
    {Kind::Property, "urn", "(self) -> str", urn, urn_doc.c_str()},
    {Kind::Property, "project_id", "(self) -> str", project_id, project_id_doc.c_str()},
    {Kind::Method, "get_hub_id", "(self, access_token: str) -> str", get_hub_id, hub_id_doc.c_str()},
    {Kind::Method, "get_region", "(self, access_token: str) -> str", get_region, region_doc.c_str()},
    {Kind::Method, "get_latest_version", "(self, access_token: str) -> DraftaFileVersion", get_latest_version,
     R"( Gets the latest version of the file.

        :param access_token: Drafta Platform Services token with which the file is accessed
        :return: the latest version of the file
        )"},
    {Kind::Method, "get_aec_data_model_element_group_id", "(self, access_token: str) -> str",
     get_aec_data_model_element_group_id, element_group_doc.c_str()},
    {Kind::Method, "_get_hub", "(self, access_token: str) -> dict", get_hub},
};

const char* const kDoc = R"( ::version(v14.25.0)

    Represents a file stored on the Drafta cloud storage (https://drafta.example).

    Example:

    .. code-block:: python

        from zervan.external import OAuth2Integration

        def calculate(self, params, **kwargs):
            integration = OAuth2Integration("drafta-integration")
            access_token = integration.get_access_token()

            drafta_file = params.drafta_file  # the value of a DraftaFileField
            element_group_id = drafta_file.get_aec_data_model_element_group_id(access_token)  # sends requests
            project_id = drafta_file.project_id  # taken from the URL
            urn = drafta_file.urn  # taken from the URL
            hub_id = drafta_file.get_hub_id(access_token)  # sends requests
            region = drafta_file.get_region(access_token)  # sends requests
    )";

}  // namespace

const rt::ClassDef file_class{"DraftaFile", kDoc, members};

}  // namespace zervan::drafta
