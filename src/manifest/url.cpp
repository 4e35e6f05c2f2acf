#include "manifest/url.h"
#include "base/ascii.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace orvanto::manifest {

namespace {

// Percent escapes stay as written; the password is split from the user name. GLib's conversion of international
// host names is left out (G_URI_FLAGS_NON_DNS): it differs from the URL standard's (it drops a final dot, so
// "studio.exampl\uFF45." would read as "studio.example"), and the web view hands over hosts in their ASCII form.
constexpr auto PARSE_FLAGS =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_NON_DNS);

// GUri keeps an explicit port as written and has no public table of default ports: these are the schemes whose
// default port the URL standard drops when it normalises a URL.
constexpr std::array<std::pair<std::string_view, int>, 5> DEFAULT_PORTS{{
    {"ftp", 21},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

std::optional<int> default_port(std::string_view scheme) {
  for (const auto& [name, port] : DEFAULT_PORTS) {
    if (name == scheme) return port;
  }
  return std::nullopt;
}

// Whether `text` holds a backslash before its query and fragment. The URL standard reads such a backslash in a
// special URL as a slash, whereas GUri reads it as an ordinary character: in "https://a.example\\@studio.example/"
// the standard's host is "a.example", GUri's "studio.example", and "/a\\/../b" is "/a/b" to the standard but
// "/b" to GUri. The web view writes these backslashes as slashes, so only a text from elsewhere holds one.
bool has_backslash_before_query(std::string_view text) {
  return text.substr(0, text.find_first_of("?#")).find('\\') != std::string_view::npos;
}

std::optional<std::string> optional_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

struct GUriUnref {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

Result<GUriPtr> parse(std::string_view text, GUriFlags flags) {
  // A NUL inside the text would silently cut it short for GUri.
  if (text.find('\0') != std::string_view::npos) return fail("URL contains a NUL character");
  // GUri keeps tabs and line breaks as part of the address, where the engine drops them: in
  // "/my-studio/x/.\r./.." GUri sees the segment ".\r." and climbs back to /my-studio/, the engine climbs above it.
  std::string owned = url_input(text);
  g_autoptr(GError) error = nullptr;
  GUri* uri = g_uri_parse(owned.c_str(), flags, &error);
  if (uri == nullptr) return fail(std::string("invalid URL \"") + owned + "\": " + error->message);
  return GUriPtr(uri);
}

bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

std::string url_input(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back()))
    text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

Result<UrlParts> split_url(std::string_view text) {
  GUriPtr uri = TRY(parse(text, PARSE_FLAGS));
  GUri* u = uri.get();
  UrlParts parts;
  parts.scheme = g_uri_get_scheme(u);  // GUri always gives the scheme in lower case
  if ((default_port(parts.scheme) || parts.scheme == "file") && has_backslash_before_query(url_input(text))) {
    return fail("URL has a backslash before its query");
  }
  parts.username = optional_text(g_uri_get_user(u));
  parts.password = optional_text(g_uri_get_password(u));
  const char* host = g_uri_get_host(u);
  parts.host = host == nullptr ? std::string() : ascii_lower(host);
  int port = g_uri_get_port(u);
  if (port >= 0 && port != default_port(parts.scheme)) parts.port = std::to_string(port);
  parts.path = g_uri_get_path(u);
  parts.query = optional_text(g_uri_get_query(u));
  parts.fragment = optional_text(g_uri_get_fragment(u));
  return parts;
}

Result<std::string> normalize_url(std::string_view text) {
  constexpr auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);
  GUriPtr uri = TRY(parse(text, flags));
  GUri* u = uri.get();
  const char* host = g_uri_get_host(u);
  std::string lower_host = host == nullptr ? std::string() : ascii_lower(host);
  int port = g_uri_get_port(u);
  if (port == default_port(g_uri_get_scheme(u))) port = -1;
  // Removing dot segments can leave a path that starts with "//" ("a:/..//b"), which without a host would read
  // as an authority, and GUri refuses to write it. The URL standard writes "/." before such a path.
  std::string path = g_uri_get_path(u);
  if (host == nullptr && path.starts_with("//")) path.insert(0, "/.");
  g_autoptr(GUri) normal =
      g_uri_build(flags, g_uri_get_scheme(u), g_uri_get_userinfo(u), host == nullptr ? nullptr : lower_host.c_str(),
                  port, path.c_str(), g_uri_get_query(u), g_uri_get_fragment(u));
  g_autofree char* written = g_uri_to_string(normal);
  if (written == nullptr) return fail("URL \"" + std::string(text) + "\" cannot be written back");
  return std::string(written);
}

}  // namespace orvanto::manifest
