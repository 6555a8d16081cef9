// _AECDataModelAPI: the two read queries of the vendor's AEC data model GraphQL API,
// their paging variables and the one sender that posts a document. Stateless;
// catches nothing.
#include "drafta/definitions.hpp"
#include "drafta/names.hpp"
#include "drafta/request.hpp"

namespace zervan::drafta {

namespace {

using rt::Kind;

constinit rt::Id k_GRAPHQL_URL{"GRAPHQL_URL"};
constinit rt::Id k_dedent{"dedent"};
constinit rt::Id k_strip{"strip"};
constinit rt::Id k_send_request{"_send_request"};
constinit rt::Id k_get_pagination_variable{"_get_pagination_variable"};

py::object graphql_url(py::handle globals) {
    return rt::concat({rt::format(rt::lookup_global(globals, k_BASE_URL)), py::str("/aec/graphql")});
}

const rt::Attribute attributes[] = {
    {"GRAPHQL_URL", nullptr, graphql_url},
};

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
    return rt::getattr(call.global(k_dedent)(py::str(document)), k_strip)();
}

py::object send_request(rt::Call& call) {
    auto [cls, query, region, access_token, variables] = call.args<5>();
    py::dict body;
    body["query"] = query;
    if (rt::truthy(variables)) {
        body["variables"] = variables;
    }
    py::dict headers = bearer_headers(access_token);
    headers["Region"] = region;
    return send(call, k_post, rt::getattr(cls, k_GRAPHQL_URL), headers, body);
}

py::object get_pagination_variable(rt::Call& call) {
    auto [limit, cursor] = call.args<2>();
    py::dict pagination;
    if (rt::truthy(cursor)) {
        pagination["cursor"] = cursor;
    }
    if (rt::truthy(limit)) {
        pagination["limit"] = limit;
    }
    return pagination;
}

py::object pagination_variable(py::handle cls, py::handle limit, py::handle cursor) {
    return rt::call_with(rt::getattr(cls, k_get_pagination_variable), {}, {{k_limit, limit}, {k_cursor, cursor}});
}

py::object get_hubs(rt::Call& call) {
    auto [cls, region, access_token, limit, cursor] = call.args<5>();
    py::object hubs_query = prepared(call, kHubsQuery);
    py::dict variables;
    variables["pagination"] = pagination_variable(cls, limit, cursor);
    return rt::getattr(cls, k_send_request)(hubs_query, region, access_token, variables);
}

/// Whether `urn` can stand between the single quotes of a filter expression: the
/// expression is made by joining texts, so a quote, a backslash or a control
/// character would change what it asks for.
bool quotable(py::handle urn) {
    Py_ssize_t length = PyUnicode_GetLength(urn.ptr());
    if (length < 0) {
        rt::throw_current();
    }
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 ch = PyUnicode_ReadChar(urn.ptr(), i);
        if (ch == '\'' || ch == '\\' || ch < 0x20 || (ch >= 0x7f && ch <= 0x9f)) {
            return false;
        }
    }
    return true;
}

py::object get_element_groups_by_hub(rt::Call& call) {
    auto [cls, hub_id, region, access_token, file_urn, limit, cursor] = call.args<7>();
    if (rt::truthy(limit) && rt::truthy(cursor)) {
        rt::raise(PyExc_ValueError, "Cannot provide both limit and cursor");
    }
    py::object element_groups_query = prepared(call, kElementGroupsQuery);
    py::dict variables;
    variables["hubId"] = hub_id;
    variables["pagination"] = pagination_variable(cls, limit, cursor);
    if (rt::truthy(file_urn)) {
        py::str urn = rt::format(file_urn);
        if (!quotable(urn)) {
            rt::raise(PyExc_ValueError,
                      "The file URN holds a quote, a backslash or a control character and cannot be used in a "
                      "filter");
        }
        py::dict filter;
        filter["query"] = rt::concat({py::str("metadata.fileUrn=='"), urn, py::str("'")});
        variables["filter"] = filter;
    }
    return rt::getattr(cls, k_send_request)(element_groups_query, region, access_token, variables);
}

const char* const kQueryReference = " https://developer.drafta.example/docs/aec-data-model/v1/reference/queries/ ";

const rt::Member members[] = {
    {Kind::ClassMethod, "_send_request",
     "(cls, query: str, region: str, access_token: str, variables: Optional[dict] = None) -> dict", send_request},
    {Kind::ClassMethod, "get_hubs",
     "(cls, *, region: str, access_token: str, limit: int = None, cursor: str = None) -> dict", get_hubs,
     kQueryReference},
    {Kind::ClassMethod, "get_element_groups_by_hub",
     "(cls, *, hub_id: str, region: str, access_token: str, file_urn: Optional[str] = None, limit: int = None, "
     "cursor: str = None) -> dict",
     get_element_groups_by_hub, kQueryReference},
    {Kind::StaticMethod, "_get_pagination_variable", "(*, limit: int = None, cursor: str = None) -> dict",
     get_pagination_variable},
};

}  // namespace

const rt::ClassDef aec_data_model_class{
    "_AECDataModelAPI", " https://developer.drafta.example/docs/aec-data-model/v1/developers_guide/overview/ ",
    members, nullptr, attributes};

}  // namespace zervan::drafta
