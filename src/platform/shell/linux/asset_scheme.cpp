/*
 * Answers page requests for the app's own scheme from the asset store. The address must have the
 * app's origin and its path must load as an asset; everything else gets the same 404, and both
 * outcomes are sent through respond.
 */
#include "platform/shell/linux/asset_scheme.hpp"

#include <string>
#include <vector>

#include "platform/shell/linux/app_origin.hpp"

namespace vx::shell::linux_shell {

namespace {

// Takes over `bytes`.
void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             const std::string& type, GBytes* bytes) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // The status and headers must be set before the request is finished below.
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Pages read the type from the headers too (fetch), not only the loader.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Content-Length",
                               std::to_string(g_bytes_get_size(bytes)).c_str());
  // The response takes ownership of `headers`, so there is no unref for them.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  // The stream holds its own reference to the bytes, so the caller's can go.
  g_bytes_unref(bytes);
}

}  // namespace

void answer_asset_request(const AssetStore& store, WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (is_app_origin(webkit_uri_scheme_request_get_uri(request)) && path != nullptr) {
    auto asset = store.load(asset_key_for_path(path));
    if (asset) {
      // The vector moves to the heap so that GBytes can use its storage without copying; the free
      // function deletes it once the last reference is gone.
      auto* heap = new std::vector<unsigned char>(std::move(asset->bytes));
      GBytes* bytes = g_bytes_new_with_free_func(
          heap->data(), heap->size(),
          [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, heap);
      respond(request, 200, "OK", asset->content_type, bytes);
      return;
    }
  }
  static const char kBody[] = "Not Found";
  // The size leaves out the terminating NUL, so the body is 9 bytes.
  respond(request, 404, "Not Found", "text/plain", g_bytes_new_static(kBody, sizeof kBody - 1));
}

}  // namespace vx::shell::linux_shell
