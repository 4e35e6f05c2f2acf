#include "manifest/url.h"

#include <gtest/gtest.h>

namespace orvanto::manifest {
namespace {

struct NormalizeCase {
  std::string_view url;
  std::string_view normal;
};
constexpr NormalizeCase NORMALIZE_CASES[] = {
    // Scheme and host in lower case, the default port and the dot segments gone.
    {.url = "HTTPS://Studio.Example:443/a/../my-studio/", .normal = "https://studio.example/my-studio/"},
    // Tabs and line breaks go before the dot segments are resolved; so do spaces around the address.
    {.url = " https://studio.example/a/.\t./my-studio/\r\n", .normal = "https://studio.example/my-studio/"},
    // Without a host, a path left starting with "//" keeps "/." before it, or it would read as an authority.
    {.url = "a:/..//b", .normal = "a:/.//b"},
    {.url = "a:/.//b", .normal = "a:/.//b"},
};

TEST(NormalizeUrl, WritesTheUrlBackNormalised) {
  for (const auto& c : NORMALIZE_CASES) {
    SCOPED_TRACE(c.url);
    auto normal = normalize_url(c.url);
    ASSERT_TRUE(normal.has_value()) << normal.error();
    EXPECT_EQ(*normal, c.normal);
  }
}

}  // namespace
}  // namespace orvanto::manifest
