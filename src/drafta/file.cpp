// DraftaFile: the handle of one file on the vendor's cloud, made from its web URL. The
// project id and URN come from the URL; the hub, the latest version and the AEC data
// model element group are asked of the vendor once per handle and token, and cached.
#include <string>

#include "drafta/definitions.hpp"
#include "drafta/failures.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;
using namespace rt::literals;

// A server that keeps answering with a next cursor must not keep the walk over the
// AEC data model hubs going for ever. No account comes near this many pages.
constexpr int kMaxAecHubPages = 1000;

// --- caches -----------------------------------------------------------------------------

/// One cache of the handle: the attribute holding the answer and the one holding the
/// token it was fetched with. An answer is only ever handed back for that same token,
/// so a cached version never passes one caller's token on to another.
struct Cache {
    // Both members are references, so the names they refer to must live as long as the cache does.
    const rt::Id& value;
    const rt::Id& token;
};

// Each answer has a token attribute of its own, so refetching one with a new token leaves the
// other two as they were.
constexpr Cache latest_version_cache{"_latest_version"_id, "_latest_version_token"_id};
constexpr Cache hub_cache{"_hub"_id, "_hub_token"_id};
constexpr Cache element_group_cache{"_aec_data_model_element_group"_id, "_aec_data_model_element_group_token"_id};

/// The cached answer when it is truthy and was fetched with `token`, else null.
py::object cached(py::handle self, const Cache& cache, py::handle token) {
    py::object value = rt::getattr(self, cache.value);
    // The truth test matters on a new handle, where value and token are both None: a call with a
    // token of None would otherwise match and get None back as an answer.
    if (!rt::truthy(value) || !rt::truthy(rt::compare(rt::getattr(self, cache.token), token, Py_EQ))) {
        // This is a null object, not Python's None. Callers test the result for null, and None
        // would count as a hit.
        return {};
    }
    return value;
}

// Sets answer and token together, as cached trusts the pair. There is one entry per cache, so a
// handle used with two tokens in turn fetches again at each change.
void fill(py::handle self, const Cache& cache, py::handle value, py::handle token) {
    rt::set_attr(self, cache.value, value);
    rt::set_attr(self, cache.token, token);
}

// --- from the URL -----------------------------------------------------------------------

py::object init(rt::Call& call) {
    // Stores the URL unparsed. One without a project or item id is accepted here and raises
    // ValueError only when an id is first needed.
    auto [self, url] = call.args<2>();
    rt::set_attr(self, "_url"_id, url);
    // The attributes have to exist from the start, because cached reads them before anything has
    // been fetched.
    for (const Cache* cache : {&latest_version_cache, &hub_cache, &element_group_cache}) {
        fill(self, *cache, py::none(), py::none());
    }
    return py::none();
}

py::object url(rt::Call& call) {
    return rt::getattr(call[0], "_url"_id);
}

/// `_DataManagementAPI.<extract>(self._url)`, ValueError(message) when it finds nothing.
py::object id_from_url(rt::Call& call, const rt::Id& extract, const char* message) {
    // Extracted anew at each access and not cached. For a URL holding /projects/p1/items/i9 the
    // project id is p1 and the URN i9. None and an empty text both count as nothing found.
    py::object id =
        rt::call_with({rt::getattr(call.global("_DataManagementAPI"_id), extract), {rt::getattr(call[0], "_url"_id)}});
    if (!rt::truthy(id)) {
        rt::raise(PyExc_ValueError, message);
    }
    return id;
}

py::object urn(rt::Call& call) {
    return id_from_url(call, "extract_item_id_from_url"_id, "Could not extract urn (item id) from URL");
}

py::object project_id(rt::Call& call) {
    return id_from_url(call, "extract_project_id_from_url"_id, "Could not extract project id from URL");
}

// --- the hub of the data-management API --------------------------------------------------

py::object get_hub(rt::Call& call) {
    // Finds the hub by trial: it asks each listed hub for the project, and the first one that
    // answers without an error wins. It returns the whole hub record, from which get_hub_id and
    // get_region take their parts.
    auto [self, access_token] = call.args<2>();
    if (py::object hub = cached(self, hub_cache, access_token)) {
        return hub;
    }
    // Only the listing and its "data" subscript are guarded here. A ValueError from them isn't
    // relabelled with this message and goes on to the caller.
    py::object hubs = reraise_as(call, "Request to get hubs from Drafta Platform Services failed",
                                 {Error::HTTP, Error::Key}, [&] {
                                     py::object hubs_data = rt::call_with({
                                         rt::getattr(call.global("_DataManagementAPI"_id), "get_hubs"_id), {},
                                         {{"access_token"_id, access_token}}});
                                     return rt::get_item(hubs_data, "data"_id);
                                 });
    for (py::handle hub : rt::each(hubs)) {
        // Uses get and not a subscript, so a hub without an id is skipped instead of ending the
        // search with a KeyError.
        py::object hub_id = rt::call_with({rt::getattr(hub, "get"_id), {"id"_id.get()}});
        if (!rt::truthy(hub_id)) {
            continue;
        }
        try {
            // The answer is dropped; what counts is that no exception came. The project id is read
            // inside the try as well, so a URL without one ends in the ValueError branch below.
            rt::call_with({rt::getattr(call.global("_DataManagementAPI"_id), "get_project"_id), {},
                          {{"hub_id"_id, hub_id}, {"project_id"_id, rt::getattr(self, "project_id"_id)},
                           {"access_token"_id, access_token}}});
        } catch (rt::PythonError& error) {
            // An HTTPError leads on to the next hub. If all of them answer that way, the search
            // ends in "No hub found".
            if (caught(call, error, {Error::HTTP})) {
                continue;  // the project is not in this hub
            }
            // This second test works because a miss leaves the exception in error. A ValueError
            // ends the whole search, and any other kind is rethrown unchanged.
            py::object cause = caught(call, error, {Error::Value});
            if (!cause) {
                throw;
            }
            fail_from("Request to get project from Drafta Platform Services failed", cause);
        }
        // Cached only after the project request succeeded, so a hub that was merely tried is not
        // remembered.
        fill(self, hub_cache, hub, access_token);
        // The loop variable is a borrowed handle into the hubs list, which goes away on return, so
        // the result needs a reference of its own.
        return py::reinterpret_borrow<py::object>(hub);
    }
    // Reached when the list is empty, when no hub has an id, or when none holds the project. raise
    // doesn't return, so no value follows.
    rt::raise(PyExc_ValueError, "No hub found");
}

py::object get_hub_id(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    // Errors chain here: a "No hub found" from _get_hub becomes the cause of "Could not obtain hub
    // id".
    return reraise_as(call, "Could not obtain hub id", {Error::Value, Error::Key}, [&] {
        return rt::get_item(rt::call_with({rt::getattr(self, "_get_hub"_id), {access_token}}), "id"_id);
    });
}

py::object get_region(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    // Only ValueError is relabelled. A hub record without "attributes" or "region" gives a
    // KeyError that reaches the caller as it is.
    return reraise_as(call, "Could not obtain hub region", {Error::Value}, [&] {
        py::object hub = rt::call_with({rt::getattr(self, "_get_hub"_id), {access_token}});
        return rt::get_item(rt::get_item(hub, "attributes"_id), "region"_id);
    });
}

// --- the latest version ------------------------------------------------------------------

py::object get_latest_version(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    if (py::object version = cached(self, latest_version_cache, access_token)) {
        return version;
    }
    // Both ids are read from the URL inside the guarded body, so a URL that lacks one is reported
    // with this same message and keeps the extraction error as its cause.
    py::object latest_version_data = reraise_as(
        call, "Request to get latest item version from Drafta Platform Services failed",
        {Error::Value, Error::HTTP, Error::Key}, [&] {
            py::object project = rt::getattr(self, "project_id"_id);
            py::object item_tip_data =
                rt::call_with({rt::getattr(call.global("_DataManagementAPI"_id), "get_item_tip"_id), {},
                              {{"project_id"_id, project}, {"item_id"_id, rt::getattr(self, "urn"_id)},
                               {"access_token"_id, access_token}}});
            return rt::get_item(item_tip_data, "data"_id);
        });
    // Stands outside the guarded body, so an error from the constructor isn't reported as a failed
    // request. The version is given the token itself, which is why it may only be reused for that
    // token.
    py::object version = rt::call_with({call.global("DraftaFileVersion"_id), {},
                                       {{"_access_token"_id, access_token}, {"_data"_id, latest_version_data}}});
    fill(self, latest_version_cache, version, access_token);
    return version;
}

// --- the AEC data model element group ----------------------------------------------------

/// Every hub of the AEC data model in `region`, page after page until the cursor runs out.
py::list aec_hubs(const rt::Call& call, py::handle region, py::handle access_token) {
    // One message for two failures: a request or answer that goes wrong, and a walk that reaches
    // the page limit.
    const char* const failed = "Request to get AEC Data Model hubs from Drafta Platform Services failed";
    py::list hubs;
    bool last_page_read = false;
    reraise_as(call, failed, {Error::HTTP, Error::Key}, [&] {
        py::object cursor = py::none();
        // The first request carries a cursor of None, which the paging helper leaves out. With
        // next cursors a, b and then null, three pages are read and the loop ends.
        for (int page = 0; page < kMaxAecHubPages && !last_page_read; ++page) {
            py::object aec_hubs_data =
                rt::call_with({rt::getattr(call.global("_AECDataModelAPI"_id), "get_hubs"_id), {},
                              {{"region"_id, region}, {"access_token"_id, access_token}, {"cursor"_id, cursor}}});
            py::object page_hubs = rt::get_item(rt::get_item(aec_hubs_data, "data"_id), "hubs"_id);
            rt::call_with({rt::getattr(hubs, "extend"_id), {rt::get_item(page_hubs, "results"_id)}});
            // The key itself is required: a null or empty cursor is the normal end, while an
            // answer without the key raises KeyError and fails the walk.
            cursor = rt::get_item(rt::get_item(page_hubs, "pagination"_id), "cursor"_id);
            last_page_read = !rt::truthy(cursor);
        }
        // The hubs are collected through the captured list. This value is there only because
        // reraise_as expects the body to return an object.
        return py::none();
    });
    // Fails instead of returning a partial list, in which the right hub might be absent. A walk
    // whose thousandth page has no next cursor is complete and passes.
    if (!last_page_read) {
        py::str reason("The AEC Data Model hubs still had a next page after " + std::to_string(kMaxAecHubPages) +
                       " pages");
        // Nothing has been raised at this point, so a ValueError is built by hand to serve as the
        // cause that fail_from needs.
        fail_from(failed, rt::call_with({py::handle(PyExc_ValueError), {reason}}));
    }
    return hubs;
}

py::object get_aec_data_model_element_group_id(rt::Call& call) {
    auto [self, access_token] = call.args<2>();
    // The whole group record is cached and its id read again on each hit.
    if (py::object group = cached(self, element_group_cache, access_token)) {
        return rt::get_item(group, "id"_id);
    }
    // Runs before the try, so a failure to find the region keeps its own message. It may search
    // for the data-management hub first, unless that is cached for this token.
    py::object region = rt::call_with({rt::getattr(self, "get_region"_id), {access_token}});
    // All pages of hubs are read before the first hub is asked for the file, so a failure on a
    // late page ends the call even if an early hub would have matched.
    for (py::handle aec_hub : aec_hubs(call, region, access_token)) {
        try {
            py::object hub_id = rt::get_item(aec_hub, "id"_id);
            py::object aec_element_groups_data = rt::call_with({
                rt::getattr(call.global("_AECDataModelAPI"_id), "get_element_groups_by_hub"_id), {},
                {{"hub_id"_id, hub_id}, {"region"_id, region}, {"access_token"_id, access_token},
                 {"file_urn"_id, rt::getattr(self, "urn"_id)}}});
            py::object by_hub =
                rt::get_item(rt::get_item(aec_element_groups_data, "data"_id), "elementGroupsByHub"_id);
            py::object element_groups = rt::get_item(by_hub, "results"_id);
            // Takes the first group and ignores others. An empty result list raises IndexError,
            // which the handler below treats as nothing in this hub.
            py::object group = rt::get_item(element_groups, py::int_(0));
            // Only a record with an id is cached: one without would answer every later call with a KeyError.
            py::object group_id = rt::get_item(group, "id"_id);
            fill(self, element_group_cache, group, access_token);
            return group_id;
        } catch (rt::PythonError& error) {
            // A KeyError counts too, so a hub or group without an id, or an answer without the
            // expected fields, is passed over like a hub that doesn't hold the file.
            if (caught(call, error, {Error::HTTP, Error::Key, Error::Index})) {
                continue;  // no element group of this file in this hub
            }
            // A ValueError ends the search at once. One source is the URN: a URL without one, or
            // one that can't be quoted in the filter, would fail alike for each hub.
            py::object cause = caught(call, error, {Error::Value});
            if (!cause) {
                throw;
            }
            fail_from("Request to get AEC Data Model element groups from Drafta Platform Services failed", cause);
        }
    }
    // Reached when there were no hubs or each was passed over. Nothing is cached then, so the next
    // call searches again.
    rt::raise(PyExc_ValueError, "AEC Data Model Element Group ID not found");
}

// --- docstrings ------------------------------------------------------------------------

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

const char* const kUrlDoc = R"( Gets the URL of the file on the Drafta cloud storage.

        :return: the URL of the file
        )";

// The members added in v14.26.0 open with that version.
const char* const kVersion = " ::version(v14.26.0)\n\n        ";

// This and the other joined docstrings are std::string globals whose characters the members table
// points to, so they must be defined above it.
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

const char* const kLatestVersionDoc = R"( Gets the latest version of the file.

        :param access_token: Drafta Platform Services token with which the file is accessed
        :return: the latest version of the file
        )";

const std::string element_group_doc = std::string(kVersion) +
                                      R"(Gets the AEC Data Model element group id associated with this file.

        :param access_token: Drafta Platform Services token with which the file is accessed
        :return: the id of the element group
        )";

// The signatures set the order the bodies unpack. The properties take self alone, so they work
// without a token or a request. _get_hub has to be listed although it is internal, because
// get_hub_id and get_region look it up by that name on the handle.
const rt::Member members[] = {
    {.kind = Kind::Method, .name = "__init__",
     .signature = "(self, url: str)",
     .body = init},
    {.kind = Kind::Property, .name = "url",
     .signature = "(self) -> str",
     .body = url, .doc = kUrlDoc},
    {.kind = Kind::Property, .name = "urn",
     .signature = "(self) -> str",
     .body = urn, .doc = urn_doc.c_str()},
    {.kind = Kind::Property, .name = "project_id",
     .signature = "(self) -> str",
     .body = project_id, .doc = project_id_doc.c_str()},
    {.kind = Kind::Method, .name = "get_hub_id",
     .signature = "(self, access_token: str) -> str",
     .body = get_hub_id, .doc = hub_id_doc.c_str()},
    {.kind = Kind::Method, .name = "get_region",
     .signature = "(self, access_token: str) -> str",
     .body = get_region, .doc = region_doc.c_str()},
    {.kind = Kind::Method, .name = "get_latest_version",
     .signature = "(self, access_token: str) -> DraftaFileVersion",
     .body = get_latest_version, .doc = kLatestVersionDoc},
    {.kind = Kind::Method, .name = "get_aec_data_model_element_group_id",
     .signature = "(self, access_token: str) -> str",
     .body = get_aec_data_model_element_group_id, .doc = element_group_doc.c_str()},
    {.kind = Kind::Method, .name = "_get_hub",
     .signature = "(self, access_token: str) -> dict",
     .body = get_hub},
};

}  // namespace

// Declared extern in definitions.hpp, without which this const would be visible in this file only.
const rt::ClassDef file_class{.name = "DraftaFile", .doc = kDoc, .members = members};

}  // namespace zervan::drafta
