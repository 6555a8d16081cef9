// _DataManagementAPI: ids pulled out of the vendor's URLs, and the five GET requests
// of its data-management and object-storage APIs. Stateless; catches nothing.
#include "drafta/definitions.hpp"
#include "drafta/request.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;
using namespace rt::literals;

// --- class attributes -----------------------------------------------------------------

template <const char* suffix>
py::object base_url(py::handle globals) {
    // Each suffix makes its own plain function with the signature an attribute value needs. The
    // texts are joined unchanged, so the suffix brings the slash.
    return rt::concat({rt::format(rt::lookup_global(globals, "_BASE_URL"_id)), py::str(suffix)});
}

// These are named arrays because a string literal can't be a template argument, while an array
// with static storage can.
constexpr char kProjectSuffix[] = "/project/v1";
constexpr char kDataSuffix[] = "/data/v1";
constexpr char kOssSuffix[] = "/oss/v2";

const rt::Attribute attributes[] = {
    {.name = "PROJECT_BASE_URL", .value = base_url<kProjectSuffix>},
    {.name = "DATA_BASE_URL", .value = base_url<kDataSuffix>},
    {.name = "OSS_BASE_URL", .value = base_url<kOssSuffix>},
};

// --- id extraction --------------------------------------------------------------------

py::object extract_element_id(rt::Call& call) {
    // For the category items the pattern is /items/([^/?]+), which captures up to the next slash
    // or question mark. In /projects/p1/items/i9?x=2 the category projects gives p1 and items
    // gives i9. The leftmost match wins, and the id is returned as written in the URL, without
    // decoding.
    auto [url, element_category] = call.args<2>();
    py::str pattern = rt::concat({py::str("/"), rt::format(element_category), py::str("/([^/?]+)")});
    py::object match = rt::call_with({rt::getattr(call.global("re"_id), "search"_id), {pattern, url}});
    // The + asks for at least one character, so a URL that ends in /items/ gives None, just as one
    // without that segment does.
    if (match.is_none()) {
        return py::none();
    }
    // Group 1 is the id alone; group 0 would include the category and its slashes.
    return rt::call_with({rt::getattr(match, "group"_id), {py::int_(1)}});
}

/// `cls._extract_element_id_from_url(element_category=<category>, url=url)`.
template <const char* category>
py::object extract(rt::Call& call) {
    // One template serves the four public extractors. It calls the shared helper through the
    // class, and by keyword because the helper's signature accepts nothing by position.
    auto [cls, url] = call.args<2>();
    return rt::call_with({rt::getattr(cls, "_extract_element_id_from_url"_id), {},
                         {{"element_category"_id, py::str(category)}, {"url"_id, url}}});
}

// These are the URL segments that come right before an id. They go into the regular expression
// unescaped, so a new one must hold no characters special to it.
constexpr char kProjects[] = "projects";
constexpr char kItems[] = "items";
constexpr char kBuckets[] = "buckets";
constexpr char kObjects[] = "objects";

// --- requests -------------------------------------------------------------------------

/// GET of `cls.<base>` followed by `path`, with the bearer token.
py::object get(const rt::Call& call, py::handle cls, const rt::Id& base, const rt::UrlPath& path,
               py::handle access_token) {
    // The base is read from the class at each call, so a subclass can point the requests
    // elsewhere. It ends without a slash and each path starts with one: /data/v1 and /projects/p1
    // join to /data/v1/projects/p1.
    py::str url = rt::concat({rt::format(rt::getattr(cls, base)), path.str()});
    return send(call, "get"_id, url, bearer_headers(access_token));
}

// Builds /projects/<project>/items/<item>/tip from left to right. Fixed text goes in through
// literal and caller-supplied ids through id_segment; keep that split when adding a path.
py::object get_item_tip(rt::Call& call) {
    auto [cls, project_id, item_id, access_token] = call.args<4>();
    rt::UrlPath path;
    id_segment(path.literal("/projects/"), project_id);
    // id_segment hands the path back, so the closing literal can be chained. The statements add to
    // path in place, which makes their order the order of the segments.
    id_segment(path.literal("/items/"), item_id).literal("/tip");
    return get(call, cls, "DATA_BASE_URL"_id, path, access_token);
}

// Uses the object storage base, unlike the other requests, and builds
// /buckets/<bucket>/objects/<object>/signeds3download.
py::object get_signed_s3_url(rt::Call& call) {
    auto [cls, bucket_key, object_key, access_token] = call.args<4>();
    rt::UrlPath path;
    id_segment(path.literal("/buckets/"), bucket_key);
    id_segment(path.literal("/objects/"), object_key).literal("/signeds3download");
    return get(call, cls, "OSS_BASE_URL"_id, path, access_token);
}

py::object get_hubs(rt::Call& call) {
    auto [cls, access_token] = call.args<2>();
    // The temporary path lives until the whole return expression is done, so get can take it by
    // reference.
    return get(call, cls, "PROJECT_BASE_URL"_id, rt::UrlPath().literal("/hubs"), access_token);
}

py::object get_hub(rt::Call& call) {
    auto [cls, hub_id, access_token] = call.args<3>();
    rt::UrlPath path;
    id_segment(path.literal("/hubs/"), hub_id);
    return get(call, cls, "PROJECT_BASE_URL"_id, path, access_token);
}

// The hub comes before the project in the path. DraftaFile's hub search relies on this request
// raising HTTPError for a hub that doesn't hold the project, and moves on to the next hub when it
// does.
py::object get_project(rt::Call& call) {
    auto [cls, hub_id, project_id, access_token] = call.args<4>();
    rt::UrlPath path;
    id_segment(path.literal("/hubs/"), hub_id);
    id_segment(path.literal("/projects/"), project_id);
    return get(call, cls, "PROJECT_BASE_URL"_id, path, access_token);
}

// --- docstrings ---------------------------------------------------------------------

const char* const kDoc = " https://developer.drafta.example/docs/data-management/v1/developers_guide/overview/ ";

const char* const kItemTipDoc =
    " https://developer.drafta.example/docs/data-management/v1/reference/projects-project_id-items-item_id-tip-GET/ ";
const char* const kSignedS3UrlDoc =
    " https://developer.drafta.example/docs/data-management/v1/reference/"
    "buckets-bucket_key-objects-object_key-signeds3download-GET/ ";
const char* const kHubsDoc = " https://developer.drafta.example/docs/data-management/v1/reference/hubs-GET/ ";
const char* const kHubDoc = " https://developer.drafta.example/docs/data-management/v1/reference/hubs-hub_id-GET/ ";
const char* const kProjectDoc =
    " https://developer.drafta.example/docs/data-management/v1/reference/hubs-hub_id-projects-project_id-GET/ ";

// The extractor helper is static and so gets no class argument, while the four built on it are
// class methods, since they find the helper through cls. The requests accept keywords only, so ids
// that are all strings can't be swapped by position.
const rt::Member members[] = {
    {.kind = Kind::StaticMethod, .name = "_extract_element_id_from_url",
     .signature = "(*, url: str, element_category: str) -> Optional[str]",
     .body = extract_element_id},
    {.kind = Kind::ClassMethod, .name = "extract_project_id_from_url",
     .signature = "(cls, url: str) -> Optional[str]",
     .body = extract<kProjects>},
    {.kind = Kind::ClassMethod, .name = "extract_item_id_from_url",
     .signature = "(cls, url: str) -> Optional[str]",
     .body = extract<kItems>},
    {.kind = Kind::ClassMethod, .name = "extract_bucket_key_from_url",
     .signature = "(cls, url: str) -> Optional[str]",
     .body = extract<kBuckets>},
    {.kind = Kind::ClassMethod, .name = "extract_object_key_from_url",
     .signature = "(cls, url: str) -> Optional[str]",
     .body = extract<kObjects>},
    {.kind = Kind::ClassMethod, .name = "get_item_tip",
     .signature = "(cls, *, project_id: str, item_id: str, access_token: str) -> dict",
     .body = get_item_tip, .doc = kItemTipDoc},
    {.kind = Kind::ClassMethod, .name = "get_signed_s3_url",
     .signature = "(cls, *, bucket_key: str, object_key: str, access_token: str) -> dict",
     .body = get_signed_s3_url, .doc = kSignedS3UrlDoc},
    {.kind = Kind::ClassMethod, .name = "get_hubs",
     .signature = "(cls, *, access_token: str) -> dict",
     .body = get_hubs, .doc = kHubsDoc},
    {.kind = Kind::ClassMethod, .name = "get_hub",
     .signature = "(cls, *, hub_id: str, access_token: str) -> dict",
     .body = get_hub, .doc = kHubDoc},
    {.kind = Kind::ClassMethod, .name = "get_project",
     .signature = "(cls, *, hub_id: str, project_id: str, access_token: str) -> dict",
     .body = get_project, .doc = kProjectDoc},
};

}  // namespace

// The extern declaration in definitions.hpp gives this const object linkage beyond its own file.
// Both tables it refers to are globals defined above it.
const rt::ClassDef data_management_class{
    .name = "_DataManagementAPI",
    .doc = kDoc,
    .members = members,
    .attributes = attributes,
};

}  // namespace zervan::drafta
