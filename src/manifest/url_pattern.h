#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvanto::manifest {

// A URL pattern written as a plain URL, in the manner of the URL Pattern standard's constructor string: each
// component is either an exact text or the wildcard. An empty or missing query or fragment becomes the wildcard,
// and so does a path that is empty or "/". The port is exact: empty means the scheme's default port. A user name
// or password that the pattern does not write is the wildcard too (see `parse`).
class UrlPattern {
 public:
  // Parses an absolute URL into a pattern. Fails for a URL that does not parse, and for the pattern syntax that
  // this class does not implement ("*", groups, named parts, escapes), so that a pattern never silently
  // matches less than its author meant.
  static Result<UrlPattern> parse(std::string_view pattern);

  // Whether the URL (a document's address) matches every component. A URL that does not parse matches nothing.
  bool matches(std::string_view url) const;

 private:
  // Each component; none is the wildcard.
  std::optional<std::string> m_protocol, m_username, m_password, m_hostname, m_port, m_pathname, m_search, m_hash;
};

}  // namespace orvanto::manifest
