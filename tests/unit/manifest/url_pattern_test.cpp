#include "manifest/url_pattern.h"

#include <gtest/gtest.h>

namespace orvanto::manifest {
namespace {

UrlPattern make_pattern(std::string_view text) {
  auto pattern = UrlPattern::parse(text);
  EXPECT_TRUE(pattern.has_value()) << pattern.error();
  return pattern.has_value() ? *pattern : UrlPattern{};
}

struct MatchCase {
  std::string_view url;
  bool matches;
};
const MatchCase STUDIO_CASES[] = {
    {.url = "https://studio.example/my-studio/", .matches = true},               // the page itself
    {.url = "https://studio.example/my-studio/?q=1#top", .matches = true},       // query and fragment are wildcards
    {.url = "https://studio.example/my-studio/?#", .matches = true},             // empty query and fragment
    {.url = "https://studio.example/my-studio/?q=%FF", .matches = true},         // an escape that is not UTF-8
    {.url = "https://studio.example/my-studio/?a={b}|^`#x#y", .matches = true},  // characters WebKit leaves as is
    {.url = "https://studio.example/my-studio", .matches = false},               // no final slash
    {.url = "https://studio.example/my-studio/reports", .matches = false},       // a path below
    {.url = "https://studio.example/", .matches = false},                        // the root
    {.url = "https://studio.example", .matches = false},                         // no path at all
    {.url = "https://studio.example/My-Studio/", .matches = false},              // the path is case-sensitive
    {.url = "https://studio.example/my-studio%2F", .matches = false},            // an escaped slash is no slash
    {.url = "https://studio.example/x/../my-studio/", .matches = true},          // dot segments are resolved
    {.url = "https://studio.example/x/%2e%2E/my-studio/", .matches = true},      // escaped dots are dots
    {.url = "https://studio.example/x/.%2E/my-studio/%2e", .matches = true},     // half escaped, and at the end
    // Tabs and line breaks are no part of an address, and spaces and controls around it neither, as the engine
    // reads it.
    {.url = "https://studio.example/my-stu\tdio/", .matches = true},
    {.url = " \x01https://studio.\nexample/my-studio/\r\n ", .matches = true},
    {.url = "https://studio.example/my-studio/x/.\r./", .matches = true},  // "..": up from x/ to my-studio/
    // Found by fuzzing: without the carriage returns the path climbs to the root, and so does the engine.
    {.url = "https://studio.example/my%2Dstudio/\xaa./.\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r./../..", .matches = false},
    // GUri decodes escaped unreserved characters, which RFC 3986 makes equivalent to the characters themselves.
    {.url = "https://studio.example/my%2Dstudio/", .matches = true},
    {.url = "http://studio.example/my-studio/", .matches = false},              // plain http
    {.url = "https://other.example/my-studio/", .matches = false},              // another host
    {.url = "https://studio.example.evil/my-studio/", .matches = false},        // the host as a prefix
    {.url = "https://evil.studio.example/my-studio/", .matches = false},        // a subdomain
    {.url = "https://STUDIO.Example/my-studio/", .matches = true},              // host case does not count
    {.url = "HTTPS://studio.example/my-studio/", .matches = true},              // nor does scheme case
    {.url = "https://studio%2Eexample/my-studio/", .matches = true},            // an escaped host is decoded
    {.url = "https://studio.example:8443/my-studio/", .matches = false},        // another port
    {.url = "https://studio.example:443/my-studio/", .matches = true},          // the default port, spelled out
    {.url = "https://user:secret@studio.example/my-studio/", .matches = true},  // user information is a wildcard
    {.url = "about:srcdoc", .matches = false},                                  // an inline frame's document
    {.url = "data:text/html,<p>studio</p>", .matches = false},                  // a data document
    {.url = "blob:https://studio.example/0b6c-41d2", .matches = false},         // a blob of the studio's own origin
    {.url = "orvanto://localhost/index.html", .matches = false},                // the shell's local scheme
    {.url = "/my-studio/", .matches = false},                                   // relative: does not parse
    {.url = "", .matches = false},                                              // empty: does not parse
    {.url = "https://studio.example:99999/my-studio/", .matches = false},       // port out of range
    {.url = "https://studio.example/my-studio/%zz", .matches = false},          // broken escape
    {.url = std::string_view("https://studio.example/my-studio/\0x", 35), .matches = false},  // embedded NUL
    // The URL standard reads a backslash as a slash: the host is a.example, the path /a/my-studio/.
    {.url = "https://a.example\\@studio.example/my-studio/", .matches = false},
    {.url = "https://studio.example/a\\/../my-studio/", .matches = false},
    // An international form with a final dot: the URL standard keeps the dot, so the host is another one.
    {.url = "https://studio.exampl\uFF45./my-studio/", .matches = false},
};

TEST(UrlPattern, MatchesOnlyTheStudioPage) {
  UrlPattern pattern = make_pattern("https://studio.example/my-studio/");
  for (const auto& c : STUDIO_CASES) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(pattern.matches(c.url), c.matches);
  }
}

const MatchCase PORT_CASES[] = {
    {.url = "https://localhost:8443/my-studio/?q#f", .matches = true},  // the pattern's port
    {.url = "https://localhost/my-studio/", .matches = false},          // the default port instead
    {.url = "https://localhost:443/my-studio/", .matches = false},      // the default port, spelled out
};

TEST(UrlPattern, RequiresAnExplicitPort) {
  UrlPattern pattern = make_pattern("https://localhost:8443/my-studio/");
  for (const auto& c : PORT_CASES) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(pattern.matches(c.url), c.matches);
  }
}

struct PatternCase {
  std::string_view pattern;
  std::string_view url;
  bool matches;
};
const PatternCase COMPONENT_CASES[] = {
    {.pattern = "https://h.example/", .url = "https://h.example/any/path", .matches = true},        // "/" is a wildcard
    {.pattern = "https://h.example", .url = "https://h.example/any/path", .matches = true},         // so is no path
    {.pattern = "https://h.example/p?x=1#f", .url = "https://h.example/p?x=1#f", .matches = true},  // exact query
    {.pattern = "https://h.example/p?x=1#f", .url = "https://h.example/p?x=2#f", .matches = false},  // other query
    {.pattern = "https://h.example/p?x=1#f", .url = "https://h.example/p?x=1", .matches = false},    // no fragment
    {.pattern = "https://h.example/p?x=1", .url = "https://h.example/p?x=1#any", .matches = true},   // fragment free
    {.pattern = "https://me@h.example/p", .url = "https://me:pw@h.example/p", .matches = true},      // password free
    {.pattern = "https://me@h.example/p", .url = "https://h.example/p", .matches = false},  // the user is required
    // The port is kept as written, except the scheme's default port, which the pattern holds as "none".
    {.pattern = "https://h.example:443/p", .url = "https://h.example/p", .matches = true},
    {.pattern = "https://h.example:8443/p", .url = "https://h.example/p", .matches = false},
    {.pattern = "http://h.example:443/p", .url = "http://h.example:443/p", .matches = true},
    {.pattern = "http://h.example:443/p", .url = "http://h.example/p", .matches = false},
};

TEST(UrlPattern, WrittenComponentsAreExactAndTheRestAreWildcards) {
  for (const auto& c : COMPONENT_CASES) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + std::string(c.url));
    EXPECT_EQ(make_pattern(c.pattern).matches(c.url), c.matches);
  }
}

constexpr std::string_view INVALID_PATTERNS[] = {
    "",                            // empty
    "/my-studio/",                 // relative
    "https://h.example:99999/",    // port out of range
    "https://h.example/my-*",      // a wildcard, which a plain URL does not give
    "https://*.h.example/",        // a wildcard in the host
    "https://h.example/:section",  // a named part
    "https://h.example/(a|b)",     // a group
};

TEST(UrlPattern, RejectsWhatIsNotAPlainAbsoluteUrl) {
  for (auto text : INVALID_PATTERNS) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(UrlPattern::parse(text).has_value());
  }
}

}  // namespace
}  // namespace orvanto::manifest
