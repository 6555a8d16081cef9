// Temporary files (an upload URL with its form fields, the upload itself, and the URL
// to download the file from later) and files of a workspace's file store.
#include "cloudlink/client.hpp"
#include "cloudlink/request.hpp"

namespace zervan::cloudlink {

using namespace rt::literals;

namespace {

/// `view_type` percent-encoded as a query value, so that it cannot add query pairs.
py::object query_value(const rt::Call& call, py::handle value) {
    // `quote` leaves "/" alone by default; the empty `safe` has it encoded too. The value "a/b&c"
    // becomes "a%2Fb%26c" and stays one query value.
    py::object parse = rt::import_module(call.globals(), "urllib.parse", py::make_tuple("quote"_id.get()), 0);
    return rt::call_with({rt::getattr(parse, "quote"_id), {rt::format(value)}, {{"safe"_id, py::str("")}}});
}

/// "workspaces/<workspace_id>/files/<source_id>/" followed by `tail`.
py::str stored_file_path(py::handle workspace_id, py::handle source_id, std::string_view tail) {
    // The two ids go in as segments and the fixed parts as literals. `tail` is also added as a
    // literal, so callers should pass only constant text such as "download/".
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
    rt::set_item(body, "file_name"_id, file_name);
    py::object path = py::str("storage/temporary_file/");
    // None sends no query at all, which differs from sending an empty `view_type`.
    if (!view_type.is_none()) {
        path = rt::concat({path, py::str("?view_type="), query_value(call, view_type)});
    }
    py::object response = send(call, self, {.verb = "post"_id,
                                            .session = Session::WithRetries,
                                            .path = path,
                                            .json = body});
    // An error status raises here, before the body is decoded and searched for URLs.
    rt::call_with({rt::getattr(response, "raise_for_status"_id), {}});

    py::object answer = answer_json(response);
    py::object upload_url = rt::get_item(answer, "temporary_upload_url"_id);
    // The form fields are optional at both levels: without "temporary_upload_kwargs", or without
    // "data" inside it, `upload_data` is an empty dict. The two URLs have no such fallback.
    py::object upload_kwargs =
        rt::call_with({rt::getattr(answer, "get"_id), {"temporary_upload_kwargs"_id.get(), py::dict()}});
    py::object upload_data = rt::call_with({rt::getattr(upload_kwargs, "get"_id), {"data"_id.get(), py::dict()}});
    py::object download_url = rt::get_item(answer, "temporary_download_url"_id);
    // `upload_temporary_file` unpacks these three by position, so their order and number are
    // fixed.
    return py::make_tuple(upload_url, upload_data, download_url);
}

py::object upload_temporary_file(rt::Call& call) {
    auto [self, file, file_name, view_type] = call.args<4>();
    // A stream that cannot be read fails here, before the platform is asked for URLs.
    py::object core = rt::import_module(call.globals(), "core", py::make_tuple("_check_binary_stream"_id.get()), 1);
    rt::call_with({rt::import_from(core, "_check_binary_stream"_id), {file}});

    // Goes through the attribute on `self`, so a subclass or a replaced method is respected. The 3
    // is the number of values the result must unpack into.
    std::vector<py::object> urls = rt::unpack(
        rt::call_with({rt::getattr(self, "_generate_temporary_file_urls"_id), {},
                      {{"file_name"_id, file_name}, {"view_type"_id, view_type}}}),
        3);
    const py::object& upload_url = urls[0];
    const py::object& upload_data = urls[1];
    const py::object& download_url = urls[2];
    py::object encoder = rt::call_with({call.global("_MultipartEncoder"_id), {upload_data, file}});
    py::dict headers;
    // The content type carries the boundary that separates the parts of this body, so it must come
    // from the same encoder that is sent.
    rt::set_item(headers, "Content-Type"_id, rt::getattr(encoder, "content_type"_id));
    rt::call_with(
        {rt::getattr(headers, "update"_id), {rt::call_with({call.global("_get_requests_user_agent_header"_id), {}})}});

    // The URL is complete, so `path` stays null. Setting `headers` keeps the client's own headers,
    // among them its Authorization, out of the upload request.
    Request upload{.verb = "post"_id,
                   .session = Session::WithRetries,
                   .path = py::object(),
                   .url = upload_url,
                   .data = encoder,
                   .headers = headers};
    py::object response = send(call, self, upload);
    // The download URL is returned only once the upload itself was accepted; an error status
    // raises instead.
    rt::call_with({rt::getattr(response, "raise_for_status"_id), {}});
    return download_url;
}

py::object get_file_resource(rt::Call& call) {
    auto [self, workspace_id, source_id] = call.args<3>();
    py::object response =
        send(call, self, {.verb = "get"_id,
                          .session = Session::WithRetries,
                          .path = stored_file_path(workspace_id, source_id, "")});
    // Any status but 200 gives the same FileNotFoundError, so a 403 or a 500 looks to the caller
    // like a missing file.
    if (status_differs(response, 200)) {
        rt::raise(PyExc_FileNotFoundError, "Could not retrieve file.");
    }
    // The source id is passed along separately, next to the decoded answer.
    return rt::call_with(
        {rt::getattr(call.global("_FileResource"_id), "_from_json"_id), {source_id, answer_json(response)}});
}

py::object get_file_by_source_id(rt::Call& call) {
    auto [self, workspace_id, source_id] = call.args<3>();
    py::str path = stored_file_path(workspace_id, source_id, "download/");
    // Joins host and path as `send` does, because the URL goes to `File.from_url` and not into a
    // `Request`.
    py::object url = rt::add(rt::getattr(self, "host"_id), path);
    py::object client_headers = rt::getattr(self, "_headers"_id);
    // A new dict with just two of the client's headers, so the file gets what it needs to identify
    // itself and shares no mapping with the client.
    py::dict headers;
    rt::set_item(headers, "User-Agent"_id, rt::get_item(client_headers, "User-Agent"_id));
    rt::set_item(headers, "Authorization"_id, rt::get_item(client_headers, "Authorization"_id));
    return rt::call_with({rt::getattr(call.global("File"_id), "from_url"_id), {url}, {{"headers"_id, headers}}});
}

}  // namespace zervan::cloudlink
