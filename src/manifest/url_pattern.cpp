#include "manifest/url_pattern.h"

#include "manifest/url.h"

namespace orvanto::manifest {

namespace {

// The pattern syntax of the URL Pattern standard that a plain URL could carry by accident: a wildcard, groups,
// regular expressions and escapes. A named part starts with ":", which is also the scheme's separator, so it is
// looked for in the path, query and fragment only.
constexpr std::string_view PATTERN_SYNTAX = "*(){}\\";

bool has_pattern_syntax(std::string_view pattern, const UrlParts& parts) {
  if (pattern.find_first_of(PATTERN_SYNTAX) != std::string_view::npos) return true;
  auto has_colon = [](const std::optional<std::string>& component) {
    return component && component->find(':') != std::string::npos;
  };
  return parts.path.find(':') != std::string::npos || has_colon(parts.query) || has_colon(parts.fragment);
}

// An empty or missing query or fragment of the pattern matches any.
std::optional<std::string> exact_unless_empty(const std::optional<std::string>& component) {
  if (!component || component->empty()) return std::nullopt;
  return component;
}

bool component_matches(const std::optional<std::string>& pattern, std::string_view value) {
  return !pattern || *pattern == value;
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  auto parts = split_url(pattern);
  if (!parts) return fail("invalid URL pattern: " + parts.error());
  if (has_pattern_syntax(pattern, *parts)) {
    return fail("unsupported URL pattern \"" + std::string(pattern) + "\": only plain URLs are supported");
  }
  UrlPattern result;
  result.m_protocol = parts->scheme;
  // The standard's constructor string only sets the user name and the password when the pattern writes them; a
  // component that it leaves unset is the wildcard. A pattern without user information therefore matches a URL
  // with any, which does not widen it: the user information does not change which host serves the document.
  result.m_username = parts->username;
  result.m_password = parts->password;
  result.m_hostname = parts->host;
  result.m_port = parts->port;
  if (parts->path != "" && parts->path != "/") result.m_pathname = parts->path;
  result.m_search = exact_unless_empty(parts->query);
  result.m_hash = exact_unless_empty(parts->fragment);
  return result;
}

bool UrlPattern::matches(std::string_view url) const {
  auto parts = split_url(url);
  if (!parts) return false;
  return component_matches(m_protocol, parts->scheme) && component_matches(m_username, parts->username.value_or("")) &&
         component_matches(m_password, parts->password.value_or("")) && component_matches(m_hostname, parts->host) &&
         component_matches(m_port, parts->port) && component_matches(m_pathname, parts->path) &&
         component_matches(m_search, parts->query.value_or("")) &&
         component_matches(m_hash, parts->fragment.value_or(""));
}

}  // namespace orvanto::manifest
