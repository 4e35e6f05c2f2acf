#include "gtk/local_scheme.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "shell/local_pages.h"

namespace orvanto::gtk {

namespace {

// WebKit wants a C string; the constant is a literal, so its data is terminated.
constexpr const char* LOCAL_SCHEME_NAME = shell::LOCAL_SCHEME.data();
static_assert(shell::LOCAL_SCHEME.data()[shell::LOCAL_SCHEME.size()] == '\0');

struct ContentType {
  std::string_view extension;
  std::string_view type;
};
// The embedded pages are UTF-8 text, scripts included, so text types carry the charset.
constexpr ContentType CONTENT_TYPES[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
};

// The content type of a response for the asset key `key`, by its extension.
std::string_view local_content_type(std::string_view key) {
  for (const auto& entry : CONTENT_TYPES) {
    if (key.ends_with(entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

// Hands the decompressed buffer to a GBytes without copying it.
GBytes* bytes_from(std::vector<std::uint8_t> content) {
  auto* owned = new std::vector<std::uint8_t>(std::move(content));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
}

void answer(WebKitURISchemeRequest* request, const assets::AssetSet& assets) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string key = (path == nullptr || *path == '\0' || std::string_view(path) == "/") ? "/index.html" : path;

  auto content = assets.get(key);
  if (!content) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No embedded file %s", key.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const auto length = static_cast<gint64>(content->size());
  g_autoptr(GBytes) bytes = bytes_from(std::move(*content));
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  const std::string type(local_content_type(key));
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The content type is the only header: the pages are served exactly as stored, with no policy added.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void on_local_request(WebKitURISchemeRequest* request, gpointer user_data) {
  // No exception may cross the GLib frame; the only one possible here is running out of memory.
  try {
    answer(request, *static_cast<const assets::AssetSet*>(user_data));
  } catch (const std::exception& e) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
  }
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, const assets::AssetSet& assets) {
  webkit_web_context_register_uri_scheme(context, LOCAL_SCHEME_NAME, on_local_request,
                                         const_cast<assets::AssetSet*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, LOCAL_SCHEME_NAME);
  webkit_security_manager_register_uri_scheme_as_local(security, LOCAL_SCHEME_NAME);
}

}  // namespace orvanto::gtk
