#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// Absolute URLs as GLib's GUri parses them, reduced to the comparable components.
namespace orvanto::manifest {

struct UrlParts {
  std::string scheme;  // lower case
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::string host;  // lower case; escaped ASCII decoded, anything else left escaped; IPv6 without brackets
  std::string port;  // decimal, or empty for the scheme's default port (and for no port at all)
  std::string path;  // percent-encoded as written, dot segments removed
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// The text of an address as the URL standard (and so the web engine) reads it: leading and trailing C0 controls
// and spaces dropped, every tab, line feed and carriage return anywhere removed. Every reading of an address in
// the program starts from this text, so that none of them sees an address other than the one the engine loads.
std::string url_input(std::string_view text);

// Splits an absolute URL (its `url_input`). Fails with GUri's text for a relative or malformed URL (a port out of
// range, a broken percent escape). Percent escapes in the path, query and fragment stay encoded, as the page's URL has
// them, so that bytes which are not UTF-8 (a query such as "?q=%FF") neither fail nor compare equal to something else.
Result<UrlParts> split_url(std::string_view text);

// Writes an absolute URL (its `url_input`) back normalised: scheme and host in lower case, the default port dropped,
// dot segments removed, an empty http(s) path made "/".
Result<std::string> normalize_url(std::string_view text);

}  // namespace orvanto::manifest
