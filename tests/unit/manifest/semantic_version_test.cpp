#include "manifest/semantic_version.h"

#include <gtest/gtest.h>

namespace orvanto::manifest {
namespace {

SemanticVersion version(std::uint64_t major, std::uint64_t minor, std::uint64_t patch, std::string pre_release = "",
                        std::string build = "") {
  return {.major = major, .minor = minor, .patch = patch, .pre_release = pre_release, .build = build};
}

struct ValidCase {
  std::string_view text;
  SemanticVersion expected;
};
const ValidCase VALID_CASES[] = {
    {.text = "0.1.4", .expected = version(0, 1, 4)},                     // the program's own version
    {.text = "10.20.30", .expected = version(10, 20, 30)},               // numbers of several digits
    {.text = "1.0.0-alpha.1", .expected = version(1, 0, 0, "alpha.1")},  // a pre-release part
    // A "-" inside the pre-release part belongs to it, and "+" starts the build metadata.
    {.text = "1.0.0-x-y.0+build-7.007", .expected = version(1, 0, 0, "x-y.0", "build-7.007")},
    {.text = "1.2.3+001", .expected = version(1, 2, 3, "", "001")},  // leading zeros are fine in build metadata
    {.text = "1.2.3-0a", .expected = version(1, 2, 3, "0a")},        // "0a" is not numeric, so not a leading zero
    {.text = "18446744073709551615.0.0", .expected = version(UINT64_MAX, 0, 0)},  // the largest number
};

TEST(SemanticVersion, ParsesValidForms) {
  for (const auto& c : VALID_CASES) {
    SCOPED_TRACE(c.text);
    auto version = parse_semantic_version(c.text);
    ASSERT_TRUE(version.has_value()) << version.error();
    EXPECT_EQ(*version, c.expected);
  }
}

constexpr std::string_view INVALID_CASES[] = {
    "",                          // nothing
    "1.2",                       // patch missing
    "1.2.3.4",                   // one number too many
    "v1.2.3",                    // prefix
    "01.2.3",                    // leading zero in the core
    "1.2.03",                    // leading zero in the patch
    "1..3",                      // empty number
    "1.2.-3",                    // sign
    "1.2.3-",                    // empty pre-release
    "1.2.3+",                    // empty build metadata
    "1.2.3-alpha..1",            // empty pre-release identifier
    "1.2.3-01",                  // numeric pre-release identifier with a leading zero
    "1.2.3-alpha_1",             // character outside the identifier set
    "1.2.3+build+again",         // "+" inside the build metadata
    " 1.2.3",                    // surrounding space
    "18446744073709551616.0.0",  // one above the largest 64-bit number
};

TEST(SemanticVersion, RejectsInvalidFormsNamingTheInput) {
  for (auto text : INVALID_CASES) {
    SCOPED_TRACE(text);
    auto version = parse_semantic_version(text);
    ASSERT_FALSE(version.has_value());
    EXPECT_NE(version.error().find("\"" + std::string(text) + "\""), std::string::npos) << version.error();
  }
}

}  // namespace
}  // namespace orvanto::manifest
