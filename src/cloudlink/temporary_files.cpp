// Temporary files (an upload URL with its form fields, the upload itself, and the URL
// to download the file from later) and files of a workspace's file store.
#include "cloudlink/client.hpp"
#include "cloudlink/names.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

namespace {

constinit rt::Id k_FileResource{"_FileResource"};
constinit rt::Id k_MultipartEncoder{"_MultipartEncoder"};
constinit rt::Id k_get_requests_user_agent_header{"_get_requests_user_agent_header"};
constinit rt::Id k_generate_temporary_file_urls{"_generate_temporary_file_urls"};
constinit rt::Id k_raise_for_status{"raise_for_status"};
constinit rt::Id k_content_type{"content_type"};
constinit rt::Id k_quote{"quote"};
constinit rt::Id k_safe{"safe"};
constinit rt::Id k_file_name{"file_name"};
constinit rt::Id k_view_type{"view_type"};
constinit rt::Id k_headers{"headers"};
constinit rt::Id k_check_binary_stream{"_check_binary_stream"};

/// `view_type` percent-encoded as a query value, so that it cannot add query pairs.
py::object query_value(const rt::Call& call, py::handle value) {
    py::object parse = rt::import_module(call.globals(), "urllib.parse", py::make_tuple(k_quote.get()), 0);
    return rt::call_with(rt::getattr(parse, k_quote), {rt::format(value)}, {{k_safe, py::str("")}});
}

/// "workspaces/<workspace_id>/files/<source_id>/" followed by `tail`.
py::str stored_file_path(py::handle workspace_id, py::handle source_id, std::string_view tail) {
    return rt::UrlPath()
        .literal("workspaces/")
        .segment(workspace_id)
        .literal("/files/")
        .segment(source_id)
        .literal("/")
        .literal(tail)
        .str();
}

}  // namespace

py::object generate_temporary_file_urls(rt::Call& call) {
    auto [self, file_name, view_type] = call.args<3>();
    py::dict body;
    body["file_name"] = file_name;
    py::object path = py::str("storage/temporary_file/");
    if (!view_type.is_none()) {
        path = rt::concat({path, py::str("?view_type="), query_value(call, view_type)});
    }
    py::object response = send(call, self, {k_post, Session::WithRetries, path, {}, body});
    rt::getattr(response, k_raise_for_status)();

    py::object answer = answer_json(response);
    py::object upload_url = answer["temporary_upload_url"];
    py::object upload_kwargs = rt::getattr(answer, k_get)("temporary_upload_kwargs", py::dict());
    py::object upload_data = rt::getattr(upload_kwargs, k_get)("data", py::dict());
    py::object download_url = answer["temporary_download_url"];
    return py::make_tuple(upload_url, upload_data, download_url);
}

py::object upload_temporary_file(rt::Call& call) {
    auto [self, file, file_name, view_type] = call.args<4>();
    // A stream that cannot be read fails here, before the platform is asked for URLs.
    py::object core = rt::import_module(call.globals(), "core", py::make_tuple(k_check_binary_stream.get()), 1);
    rt::import_from(core, k_check_binary_stream)(file);

    std::vector<py::object> urls = rt::unpack(
        rt::call_with(rt::getattr(self, k_generate_temporary_file_urls), {},
                      {{k_file_name, file_name}, {k_view_type, view_type}}),
        3);
    const py::object& upload_url = urls[0];
    const py::object& upload_data = urls[1];
    const py::object& download_url = urls[2];
    py::object encoder = call.global(k_MultipartEncoder)(upload_data, file);
    py::dict headers;
    headers["Content-Type"] = rt::getattr(encoder, k_content_type);
    rt::getattr(headers, k_update)(call.global(k_get_requests_user_agent_header)());

    Request upload{k_post, Session::WithRetries, py::object()};
    upload.url = upload_url;
    upload.data = encoder;
    upload.headers = headers;
    py::object response = send(call, self, upload);
    rt::getattr(response, k_raise_for_status)();
    return download_url;
}

py::object get_file_resource(rt::Call& call) {
    auto [self, workspace_id, source_id] = call.args<3>();
    py::object response = send(call, self, {k_get, Session::WithRetries, stored_file_path(workspace_id, source_id, "")});
    if (status_differs(response, 200)) {
        rt::raise(PyExc_FileNotFoundError, "Could not retrieve file.");
    }
    return rt::getattr(call.global(k_FileResource), k_from_json_private)(source_id, answer_json(response));
}

py::object get_file_by_source_id(rt::Call& call) {
    auto [self, workspace_id, source_id] = call.args<3>();
    py::object url = rt::steal_or_throw(PyNumber_Add(
        rt::getattr(self, k_host).ptr(), stored_file_path(workspace_id, source_id, "download/").ptr()));
    py::object client_headers = rt::getattr(self, k_headers_attr);
    py::dict headers;
    headers["User-Agent"] = client_headers["User-Agent"];
    headers["Authorization"] = client_headers["Authorization"];
    return rt::call_with(rt::getattr(call.global(k_File), k_from_url), {url}, {{k_headers, headers}});
}

}  // namespace zervan::cloudlink
