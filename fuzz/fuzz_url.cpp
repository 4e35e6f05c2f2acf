// The navigation policy and the studio URL pattern, on arbitrary URL texts. The first input byte chooses the
// mode: even, the rest is the URL text; odd, the rest picks the parts of a URL near the studio page (scheme,
// slashes, user information, a variant of the studio host, port, path, query, fragment) and a stray text to
// put among them, so that the parsers' corners are reached quickly.
//
// Both answers are checked against an independent cut of the URL made the way the URL standard reads it (the
// host percent-decoded and put through UTS #46 by ICU, the path with its dot segments resolved):
//  - `decide_navigation` allows an http or https URL only when that host is the studio host, and denies a text
//    that has no scheme or holds a NUL byte, and every other scheme but those the window shows in place (its
//    own local scheme, about:, data: and blob:);
//  - the studio URL pattern matches only an https URL of the studio host whose path is exactly "/my-studio/".
// Any pattern that parses matches its own URL.

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_mode.h"
#include "manifest/manifest.h"
#include "manifest/url.h"
#include "manifest/url_pattern.h"
#include "orvanto/config.h"
#include "property.h"
#include "shell/local_pages.h"
#include "shell/navigation.h"

namespace orvanto::fuzz {
namespace {

using shell::NavigationVerdict;

constexpr std::string_view STUDIO_PATH = "/my-studio/";

// The URL as the URL standard reads it, as far as the checks need it.
struct Cut {
  std::string scheme;  // lower case; empty when the text has none
  bool web = false;    // http or https
  bool valid = false;  // a web URL whose authority and host the standard accepts
  std::string host;    // ASCII, lower case
  std::string path;    // dot segments resolved, escaped unreserved characters decoded
};

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Decodes every "%XX" escape, or with `unreserved_only` only those of letters, digits and "-._~".
std::string percent_decode(std::string_view text, bool unreserved_only) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      char c = static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      bool unreserved = is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
      if (!unreserved_only || unreserved) {
        out.push_back(c);
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The standard's "domain to ASCII" without strictness: UTS #46 with the joiner and bidirectional checks,
// nontransitional, ignoring hyphen placement and DNS lengths.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  static UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    if (U_FAILURE(status)) property_failed("ICU has no UTS #46 mapping");
    return made;
  }();
  constexpr std::uint32_t IGNORED = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status) || (info.errors & ~IGNORED) != 0 || length <= 0) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  // Forbidden domain code points: C0 controls, space and "#%/:<>?@[\]^|" and DEL.
  for (char c : out) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return out;
}

// A web URL's path: backslashes are slashes, escaped unreserved characters are the characters themselves (as
// RFC 3986 has it; GUri decodes them too), and "." and ".." segments are resolved.
std::string web_path(std::string_view raw) {
  std::string text = percent_decode(raw, true);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string> segments;
  size_t start = text.starts_with('/') ? 1 : 0;
  while (true) {
    size_t slash = text.find('/', start);
    std::string segment = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    bool last = slash == std::string::npos;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(std::move(segment));
    }
    if (last) break;
    start = slash + 1;
  }
  std::string path;
  for (const auto& segment : segments)
    path.append("/").append(segment);
  return path.empty() ? "/" : path;
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
std::string strip_input(std::string_view raw) {
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20)
    raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20)
    raw.remove_suffix(1);
  std::string text;
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  }
  return text;
}

Cut cut_url(std::string_view raw) {
  const std::string text = strip_input(raw);
  Cut cut;
  if (text.empty() || !is_alpha(text[0])) return cut;
  size_t colon = 1;
  while (colon < text.size() && (is_alpha(text[colon]) || is_digit(text[colon]) || text[colon] == '+' ||
                                 text[colon] == '-' || text[colon] == '.'))
    ++colon;
  if (colon == text.size() || text[colon] != ':') return cut;
  cut.scheme = ascii_lower(std::string_view(text).substr(0, colon));
  cut.web = cut.scheme == "http" || cut.scheme == "https";
  if (!cut.web) return cut;

  // Any run of slashes and backslashes leads to the authority, which ends at the next one or at "?" or "#".
  std::string_view rest = std::string_view(text).substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
    rest.remove_prefix(1);
  size_t authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view after = rest.substr(authority_end);
  cut.path = web_path(after.substr(0, std::min(after.find_first_of("?#"), after.size())));

  size_t at = authority.rfind('@');
  std::string_view host_and_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = host_and_port;
  std::string_view port;
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return cut;
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    cut.host = ascii_lower(host);
    cut.valid = port.empty() || port.starts_with(':');
    return cut;
  }
  size_t port_colon = host.find(':');
  if (port_colon != std::string_view::npos) {
    port = host.substr(port_colon + 1);
    host = host.substr(0, port_colon);
    // Digits only, leading zeros allowed, at most 65535.
    std::uint32_t number = 0;
    for (char c : port) {
      if (!is_digit(c)) return cut;
      number = std::min<std::uint32_t>(number * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
    }
    if (number > 65535) return cut;
  }
  if (host.empty()) return cut;
  auto ascii = domain_to_ascii(percent_decode(host, false));
  if (!ascii) return cut;
  cut.host = ascii_lower(*ascii);
  cut.valid = true;
  return cut;
}

// Whether the text starts with a scheme, "letter (letter | digit | + - .)* :", and holds no NUL byte.
bool has_scheme(std::string_view text) {
  if (text.find('\0') != std::string_view::npos || text.empty() || !is_alpha(text[0])) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

const manifest::UrlPattern& studio_pattern() {
  static const manifest::UrlPattern pattern = [] {
    auto parsed = manifest::UrlPattern::parse(manifest::studio_page_url());
    if (!parsed) property_failed("the studio URL pattern does not parse: " + parsed.error());
    return *parsed;
  }();
  return pattern;
}

void check_url(std::string_view url) {
  const std::string_view studio_host = config::STUDIO_HOST;
  Cut cut = cut_url(url);

  NavigationVerdict verdict = shell::decide_navigation(url, studio_host);
  if (verdict == NavigationVerdict::Allow && cut.web && (!cut.valid || cut.host != studio_host)) {
    property_failed("allowed a web URL of host \"" + printable(cut.host) + "\": " + printable(url));
  }
  // Denied: a text without a scheme, and a scheme that the window can neither show in place nor hand on.
  bool shown_in_place =
      cut.scheme == shell::LOCAL_SCHEME || cut.scheme == "about" || cut.scheme == "data" || cut.scheme == "blob";
  bool expect_deny =
      url.find('\0') != std::string_view::npos || !has_scheme(strip_input(url)) || (!cut.web && !shown_in_place);
  if ((verdict == NavigationVerdict::Deny) != expect_deny) {
    property_failed(std::string(verdict == NavigationVerdict::Deny ? "denied" : "did not deny") + " " + printable(url));
  }

  if (studio_pattern().matches(url)) {
    bool studio_page = cut.valid && cut.scheme == "https" && cut.host == studio_host && cut.path == STUDIO_PATH;
    if (!studio_page) {
      property_failed("the studio pattern matched host \"" + printable(cut.host) + "\" path \"" + printable(cut.path) +
                      "\": " + printable(url));
    }
  }

  if (auto pattern = manifest::UrlPattern::parse(url); pattern.has_value() && !pattern->matches(url)) {
    property_failed("a pattern does not match its own URL: " + printable(url));
  }
  static_cast<void>(manifest::normalize_url(url));
}

// Picks one of `choices`, or, for the index just past them, a text of the input's own.
std::string pick(FuzzedDataProvider& input, std::initializer_list<std::string_view> choices) {
  size_t index = input.ConsumeIntegralInRange<size_t>(0, choices.size());
  if (index < choices.size()) return std::string(choices.begin()[index]);
  return input.ConsumeRandomLengthString(32);
}

// The studio host, changed in one of the ways that should or should not still name it.
std::string host_variant(FuzzedDataProvider& input) {
  std::string host(config::STUDIO_HOST);
  size_t position = input.ConsumeIntegralInRange<size_t>(0, host.size() - 1);
  switch (input.ConsumeIntegralInRange(0, 8)) {
    case 0:
      return host;
    case 1:  // upper case
      for (char& c : host) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return host;
    case 2: {  // one character escaped
      static constexpr char HEX[] = "0123456789ABCDEF";
      auto byte = static_cast<unsigned char>(host[position]);
      return host.substr(0, position) + "%" + HEX[byte >> 4] + HEX[byte & 15] + host.substr(position + 1);
    }
    case 3: {  // one letter in its fullwidth form, which UTS #46 maps back
      char c = host[position];
      if (c < 'a' || c > 'z') return host;
      std::string fullwidth = "\xEF\xBD";
      fullwidth.push_back(static_cast<char>(0x81 + (c - 'a')));
      return host.substr(0, position) + fullwidth + host.substr(position + 1);
    }
    case 4:  // a text of the input's own put inside
      return host.substr(0, position) + input.ConsumeRandomLengthString(16) + host.substr(position);
    case 5:
      return "www." + host;
    case 6:
      return host + ".evil.example";
    case 7:
      return host + ".";
    default:
      return input.ConsumeRandomLengthString(32);
  }
}

std::string structured_url(FuzzedDataProvider& input) {
  std::string url = pick(input, {"https", "http", "HTTPS", "hTtP", "ftp", "about", "blob:https", "orvanto"});
  url += pick(input, {"://", ":/", ":", ":///", ":\\\\", ":/\\", ":\\/"});
  url +=
      pick(input, {"", "", "user@", "user:pw@", "evil.example@", std::string(config::STUDIO_HOST) + "@", "a\\@", "@"});
  url += host_variant(input);
  url += pick(input, {"", "", ":443", ":80", ":8443", ":", ":0443", ":99999"});
  url += pick(input, {"/my-studio/", "/my-studio/", "", "/", "/my-studio", "/x/../my-studio/", "/my-studio/./",
                      "/%2e%2e/my-studio/", "/my%2Dstudio/", "\\my-studio\\", "/my-studio/x/.."});
  url += pick(input, {"", "", "?q=1", "?", "#x", "?a#b", "#"});
  // A stray text somewhere, where the parsers are most likely to part ways.
  std::string stray = input.ConsumeRandomLengthString(16);
  size_t position = input.ConsumeIntegralInRange<size_t>(0, url.size());
  url.insert(position, stray);
  return url;
}

}  // namespace
}  // namespace orvanto::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto::fuzz;
  check_text_or_structured(data, size, check_url, [](FuzzedDataProvider& input) { check_url(structured_url(input)); });
  return 0;
}
