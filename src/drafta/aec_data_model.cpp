// _AECDataModelAPI: the two read queries of the vendor's AEC data model GraphQL API,
// their paging variables and the one sender that posts a document. Stateless;
// catches nothing.
#include "drafta/definitions.hpp"
#include "drafta/request.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;
using namespace rt::literals;

// Joins the two texts as they stand, so _BASE_URL must not end in a slash, or the result would
// hold two in a row.
py::object graphql_url(py::handle globals) {
    return rt::concat({rt::format(rt::lookup_global(globals, "_BASE_URL"_id)), py::str("/aec/graphql")});
}

// The value is a function of the module's globals and not a fixed text, because the base it starts
// from is a global of the Python module.
const rt::Attribute attributes[] = {
    {.name = "GRAPHQL_URL", .value = graphql_url},
};

// Asks for ids and the next cursor only. aec_hubs in file.cpp reads the answer by these field
// names, hubs, results, pagination and cursor, so a field renamed or dropped here breaks that
// walk.
const char* const kHubsQuery = R"(
        query GetHubs($pagination: PaginationInput) {
          hubs(pagination: $pagination) {
            results {
              id
            }
            pagination {
              cursor
            }
          }
        }
        )";

// The ! makes hubId mandatory, while filter and pagination may be left out of the variables. The
// file handle takes the id of the first entry in results.
const char* const kElementGroupsQuery = R"(
        query GetElementGroupsByHub($hubId: ID!, $filter: ElementGroupFilterInput, $pagination: PaginationInput) {
          elementGroupsByHub(hubId: $hubId, filter: $filter, pagination: $pagination) {
            results {
              id
            }
            pagination {
              cursor
            }
          }
        }
        )";

/// `dedent(document).strip()`, prepared anew at every call as the module does.
py::object prepared(const rt::Call& call, const char* document) {
    // dedent must run before strip. It removes the margin shared by all lines, and strip would
    // first take that margin off the opening line, leaving no common one to remove.
    return rt::call_with({rt::getattr(rt::call_with({call.global("dedent"_id), {py::str(document)}}), "strip"_id), {}});
}

// Both queries post through here. The body is {"query": ...}, plus "variables" when there are
// some.
py::object send_request(rt::Call& call) {
    auto [cls, query, region, access_token, variables] = call.args<5>();
    py::dict body;
    rt::set_item(body, "query"_id, query);
    // None and an empty dict both leave the key out of the body.
    if (rt::truthy(variables)) {
        rt::set_item(body, "variables"_id, variables);
    }
    py::dict headers = bearer_headers(access_token);
    rt::set_item(headers, "Region"_id, region);
    return send(call, "post"_id, rt::getattr(cls, "GRAPHQL_URL"_id), headers, body);
}

// Keeps just the truthy values: limit=50 with no cursor gives {"limit": 50}, and neither gives {}.
// A limit of 0 or an empty cursor counts as not given.
py::object get_pagination_variable(rt::Call& call) {
    auto [limit, cursor] = call.args<2>();
    py::dict pagination;
    if (rt::truthy(cursor)) {
        rt::set_item(pagination, "cursor"_id, cursor);
    }
    if (rt::truthy(limit)) {
        rt::set_item(pagination, "limit"_id, limit);
    }
    return pagination;
}

// Looks the helper up on the class instead of calling the C++ function, so a subclass that
// overrides it is respected.
py::object pagination_variable(py::handle cls, py::handle limit, py::handle cursor) {
    return rt::call_with({rt::getattr(cls, "_get_pagination_variable"_id), {},
                         {{"limit"_id, limit}, {"cursor"_id, cursor}}});
}

py::object get_hubs(rt::Call& call) {
    auto [cls, region, access_token, limit, cursor] = call.args<5>();
    py::object hubs_query = prepared(call, kHubsQuery);
    py::dict variables;
    // The key is set even when the pagination dict is empty, so variables itself is not empty and
    // send_request includes it.
    rt::set_item(variables, "pagination"_id, pagination_variable(cls, limit, cursor));
    return rt::call_with({rt::getattr(cls, "_send_request"_id), {hubs_query, region, access_token, variables}});
}

/// Whether `urn` can stand between the single quotes of a filter expression: the
/// expression is made by joining texts, so a quote, a backslash or a control
/// character would change what it asks for.
bool quotable(py::handle urn) {
    for (char32_t ch : rt::code_points(urn)) {
        // The ranges cover the characters below the space, then DEL and U+0080 to U+009F. Letters
        // beyond ASCII, such as U+00E9, pass.
        if (ch == '\'' || ch == '\\' || ch < 0x20 || (ch >= 0x7f && ch <= 0x9f)) {
            return false;
        }
    }
    return true;
}

py::object get_element_groups_by_hub(rt::Call& call) {
    auto [cls, hub_id, region, access_token, file_urn, limit, cursor] = call.args<7>();
    // Refused before anything is sent. The test is on truth, so limit=0 with a cursor is let
    // through, and the 0 is then dropped from the pagination.
    if (rt::truthy(limit) && rt::truthy(cursor)) {
        rt::raise(PyExc_ValueError, "Cannot provide both limit and cursor");
    }
    py::object element_groups_query = prepared(call, kElementGroupsQuery);
    py::dict variables;
    rt::set_item(variables, "hubId"_id, hub_id);
    rt::set_item(variables, "pagination"_id, pagination_variable(cls, limit, cursor));
    if (rt::truthy(file_urn)) {
        // Formatted once, so the text that is checked is the very text that goes into the filter.
        py::str urn = rt::format(file_urn);
        if (!quotable(urn)) {
            rt::raise(PyExc_ValueError,
                      "The file URN holds a quote, a backslash or a control character and cannot be used in a "
                      "filter");
        }
        py::dict filter;
        // The quotes come from the two literals around the URN: for a:b the expression is
        // metadata.fileUrn=='a:b'. Without a file_urn no filter is sent and the query covers the
        // whole hub.
        rt::set_item(filter, "query"_id, rt::concat({py::str("metadata.fileUrn=='"), urn, py::str("'")}));
        rt::set_item(variables, "filter"_id, filter);
    }
    return rt::call_with(
        {rt::getattr(cls, "_send_request"_id), {element_groups_query, region, access_token, variables}});
}

// --- docstrings ----------------------------------------------------------------------

const char* const kDoc = " https://developer.drafta.example/docs/aec-data-model/v1/developers_guide/overview/ ";

const char* const kQueryReference = " https://developer.drafta.example/docs/aec-data-model/v1/reference/queries/ ";

// _send_request takes its arguments by position and both queries rely on that order. The queries
// themselves accept keywords only.
const rt::Member members[] = {
    {.kind = Kind::ClassMethod, .name = "_send_request",
     .signature = "(cls, query: str, region: str, access_token: str, variables: Optional[dict] = None) -> dict",
     .body = send_request},
    {.kind = Kind::ClassMethod, .name = "get_hubs",
     .signature = "(cls, *, region: str, access_token: str, limit: int = None, cursor: str = None) -> dict",
     .body = get_hubs, .doc = kQueryReference},
    {.kind = Kind::ClassMethod, .name = "get_element_groups_by_hub",
     .signature = "(cls, *, hub_id: str, region: str, access_token: str, file_urn: Optional[str] = None, "
                  "limit: int = None, cursor: str = None) -> dict",
     .body = get_element_groups_by_hub, .doc = kQueryReference},
    {.kind = Kind::StaticMethod, .name = "_get_pagination_variable",
     .signature = "(*, limit: int = None, cursor: str = None) -> dict",
     .body = get_pagination_variable},
};

}  // namespace

// A const at namespace scope is private to its source file by default; the extern declaration in
// definitions.hpp is what lets other files link to this one.
const rt::ClassDef aec_data_model_class{
    .name = "_AECDataModelAPI",
    .doc = kDoc,
    .members = members,
    .attributes = attributes,
};

}  // namespace zervan::drafta
