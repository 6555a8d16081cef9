// _DataManagementAPI: ids pulled out of the vendor's URLs, and the five GET requests
// of its data-management and object-storage APIs. Stateless; catches nothing.
#include "drafta/definitions.hpp"
#include "drafta/names.hpp"
#include "drafta/request.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;

constinit rt::Id k_re{"re"};
constinit rt::Id k_search{"search"};
constinit rt::Id k_group{"group"};
constinit rt::Id k_element_category{"element_category"};
constinit rt::Id k_extract_element_id{"_extract_element_id_from_url"};
constinit rt::Id k_PROJECT_BASE_URL{"PROJECT_BASE_URL"};
constinit rt::Id k_DATA_BASE_URL{"DATA_BASE_URL"};
constinit rt::Id k_OSS_BASE_URL{"OSS_BASE_URL"};

// --- class attributes -----------------------------------------------------------------

template <const char* suffix>
py::object base_url(py::handle globals) {
    return rt::concat({rt::format(rt::lookup_global(globals, k_BASE_URL)), py::str(suffix)});
}

constexpr char kProjectSuffix[] = "/project/v1";
constexpr char kDataSuffix[] = "/data/v1";
constexpr char kOssSuffix[] = "/oss/v2";

const rt::Attribute attributes[] = {
    {"PROJECT_BASE_URL", nullptr, base_url<kProjectSuffix>},
    {"DATA_BASE_URL", nullptr, base_url<kDataSuffix>},
    {"OSS_BASE_URL", nullptr, base_url<kOssSuffix>},
};

// --- id extraction --------------------------------------------------------------------

py::object extract_element_id(rt::Call& call) {
    auto [url, element_category] = call.args<2>();
    py::str pattern = rt::concat({py::str("/"), rt::format(element_category), py::str("/([^/?]+)")});
    py::object match = rt::getattr(call.global(k_re), k_search)(pattern, url);
    if (match.is_none()) {
        return py::none();
    }
    return rt::getattr(match, k_group)(1);
}

/// `cls._extract_element_id_from_url(element_category=<category>, url=url)`.
template <const char* category>
py::object extract(rt::Call& call) {
    auto [cls, url] = call.args<2>();
    return rt::call_with(rt::getattr(cls, k_extract_element_id), {},
                         {{k_element_category, py::str(category)}, {k_url, url}});
}

constexpr char kProjects[] = "projects";
constexpr char kItems[] = "items";
constexpr char kBuckets[] = "buckets";
constexpr char kObjects[] = "objects";

// --- requests -------------------------------------------------------------------------

/// GET of `cls.<base>` followed by `path`, with the bearer token.
py::object get(const rt::Call& call, py::handle cls, const rt::Id& base, const rt::UrlPath& path,
               py::handle access_token) {
    py::str url = rt::concat({rt::format(rt::getattr(cls, base)), path.str()});
    return send(call, k_get, url, bearer_headers(access_token));
}

py::object get_item_tip(rt::Call& call) {
    auto [cls, project_id, item_id, access_token] = call.args<4>();
    rt::UrlPath path;
    id_segment(path.literal("/projects/"), project_id);
    id_segment(path.literal("/items/"), item_id).literal("/tip");
    return get(call, cls, k_DATA_BASE_URL, path, access_token);
}

py::object get_signed_s3_url(rt::Call& call) {
    auto [cls, bucket_key, object_key, access_token] = call.args<4>();
    rt::UrlPath path;
    id_segment(path.literal("/buckets/"), bucket_key);
    id_segment(path.literal("/objects/"), object_key).literal("/signeds3download");
    return get(call, cls, k_OSS_BASE_URL, path, access_token);
}

py::object get_hubs(rt::Call& call) {
    auto [cls, access_token] = call.args<2>();
    return get(call, cls, k_PROJECT_BASE_URL, rt::UrlPath().literal("/hubs"), access_token);
}

py::object get_hub(rt::Call& call) {
    auto [cls, hub_id, access_token] = call.args<3>();
    rt::UrlPath path;
    id_segment(path.literal("/hubs/"), hub_id);
    return get(call, cls, k_PROJECT_BASE_URL, path, access_token);
}

py::object get_project(rt::Call& call) {
    auto [cls, hub_id, project_id, access_token] = call.args<4>();
    rt::UrlPath path;
    id_segment(path.literal("/hubs/"), hub_id);
    id_segment(path.literal("/projects/"), project_id);
    return get(call, cls, k_PROJECT_BASE_URL, path, access_token);
}

const rt::Member members[] = {
    {Kind::StaticMethod, "_extract_element_id_from_url", "(*, url: str, element_category: str) -> Optional[str]",
     extract_element_id},
    {Kind::ClassMethod, "extract_project_id_from_url", "(cls, url: str) -> Optional[str]", extract<kProjects>},
    {Kind::ClassMethod, "extract_item_id_from_url", "(cls, url: str) -> Optional[str]", extract<kItems>},
    {Kind::ClassMethod, "extract_bucket_key_from_url", "(cls, url: str) -> Optional[str]", extract<kBuckets>},
    {Kind::ClassMethod, "extract_object_key_from_url", "(cls, url: str) -> Optional[str]", extract<kObjects>},
    {Kind::ClassMethod, "get_item_tip", "(cls, *, project_id: str, item_id: str, access_token: str) -> dict",
     get_item_tip, " https://developer.drafta.example/docs/data-management/v1/reference/projects-project_id-items-item_id-tip-GET/ "},
    {Kind::ClassMethod, "get_signed_s3_url", "(cls, *, bucket_key: str, object_key: str, access_token: str) -> dict",
     get_signed_s3_url, " https://developer.drafta.example/docs/data-management/v1/reference/buckets-bucket_key-objects-object_key-signeds3download-GET/ "},
    {Kind::ClassMethod, "get_hubs", "(cls, *, access_token: str) -> dict", get_hubs,
     " https://developer.drafta.example/docs/data-management/v1/reference/hubs-GET/ "},
    {Kind::ClassMethod, "get_hub", "(cls, *, hub_id: str, access_token: str) -> dict", get_hub,
     " https://developer.drafta.example/docs/data-management/v1/reference/hubs-hub_id-GET/ "},
    {Kind::ClassMethod, "get_project", "(cls, *, hub_id: str, project_id: str, access_token: str) -> dict",
     get_project, " https://developer.drafta.example/docs/data-management/v1/reference/hubs-hub_id-projects-project_id-GET/ "},
};

}  // namespace

const rt::ClassDef data_management_class{
    "_DataManagementAPI", " https://developer.drafta.example/docs/data-management/v1/developers_guide/overview/ ",
    members, nullptr, attributes};

}  // namespace zervan::drafta
