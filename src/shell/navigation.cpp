#include "shell/navigation.h"

#include <glib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "manifest/url.h"
#include "orvanto/config.h"
#include "shell/local_pages.h"

namespace orvanto::shell {

namespace {

// The URL's scheme in lower case, or none when the text has no scheme or holds a NUL byte (C APIs and process
// arguments would cut it short and read another URL). A scheme is a letter, then letters, digits, "+", "-" and
// ".", then ":". Read here rather than by g_uri_peek_scheme, which interns every scheme that it sees for the rest
// of the run: a page could grow the process without end by navigating to ever new schemes.
std::optional<std::string> scheme_of(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (url.empty() || !is_alpha(url.front())) return std::nullopt;
  size_t end = 1;
  while (end < url.size() && (is_alpha(url[end]) || (url[end] >= '0' && url[end] <= '9') || url[end] == '+' ||
                              url[end] == '-' || url[end] == '.'))
    ++end;
  if (end == url.size() || url[end] != ':') return std::nullopt;
  return ascii_lower(url.substr(0, end));
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "https" || scheme == "http";
}

// The other schemes that the web view shows itself: the shell's own pages and what pages make in place. For any
// other scheme (mailto:, tel:, file:, an application's own) the engine would put its error page in place of the
// studio, and a reload would then load that address again.
bool is_shown_in_place(std::string_view scheme) {
  return scheme == shell::LOCAL_SCHEME || scheme == "about" || scheme == "data" || scheme == "blob";
}

// The host of an http or https URL in the form in which the URL standard writes it: ASCII lower case, an IPv6
// address in brackets. None when the URL has no authority or GLib cannot parse it.
std::optional<std::string> web_host_of(std::string_view url) {
  // Only the scheme and the authority are parsed. The path, query and fragment play no part, and the URL
  // standard keeps a stray "%" in them that GLib's strict parser would reject. The authority ends where the URL
  // standard ends it for http and https, a backslash included: GLib would read "https://a.example\@studio/" as
  // a URL of the studio host. User information with a stray "%" still fails GLib's parse, and such a URL goes
  // to the browser, never into the window.
  size_t colon = url.find(':');
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  size_t authority_end = rest.find_first_of("/?#\\", 2);
  std::string scheme_and_authority(url.substr(0, colon + 1 + std::min(authority_end, rest.size())));

  // The web view hands over hosts in their ASCII form. GLib's own conversion of international names differs
  // from the URL standard's (it drops a final dot, so "studio.orvantｏ.app." would become the studio host), so
  // it is left out: a host that is still not ASCII once percent-decoded is never the studio host.
  g_autoptr(GUri) uri = g_uri_parse(scheme_and_authority.c_str(), G_URI_FLAGS_NON_DNS, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  if (host == nullptr || host[0] == '\0') return std::nullopt;
  std::string result = ascii_lower(host);
  // GLib drops the brackets around an IPv6 address; the URL standard keeps them.
  if (result.find(':') != std::string::npos) result = "[" + result + "]";
  return result;
}

}  // namespace

NavigationVerdict decide_navigation(std::string_view url, std::string_view studio_host) {
  if (url.find('\0') != std::string_view::npos) return NavigationVerdict::Deny;
  // The address as the engine reads it: a tab or line break inside the host is no part of it.
  const std::string text = manifest::url_input(url);
  auto scheme = scheme_of(text);
  if (!scheme) return NavigationVerdict::Deny;
  if (!is_web_scheme(*scheme)) return is_shown_in_place(*scheme) ? NavigationVerdict::Allow : NavigationVerdict::Deny;
  auto host = web_host_of(text);
  if (host && *host == studio_host) return NavigationVerdict::Allow;
  return NavigationVerdict::OpenInBrowser;
}

bool check_navigation(platform::App& app, std::string_view url, platform::Gesture gesture) {
  switch (decide_navigation(url, config::STUDIO_HOST)) {
    case NavigationVerdict::Allow:
      return true;
    case NavigationVerdict::OpenInBrowser:
      open_in_browser(app, url, gesture);
      return false;
    case NavigationVerdict::Deny:
      return false;
  }
  return false;
}

void handle_new_window(platform::App& app, std::string_view url, platform::Gesture gesture) {
  open_in_browser(app, url, gesture);
}

void open_in_browser(platform::App& app, std::string_view url, platform::Gesture gesture) {
  auto scheme = scheme_of(url);
  if (!scheme || !is_web_scheme(*scheme)) return;
  // Nobody is told about a failure: the navigation stays refused, and the user sees nothing happen.
  static_cast<void>(app.open_external(platform::ExternalTarget::WebAddress, url, gesture));
}

}  // namespace orvanto::shell
