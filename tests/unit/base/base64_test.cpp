#include "base/base64.h"

#include <gtest/gtest.h>

namespace orvanto {
namespace {

TEST(Base64, DecodesStandardPaddedText) {
  struct Case {
    std::string_view text;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"", {}},                                              // nothing
      {"AA==", {0}},                                         // two padding signs
      {"AAE=", {0, 1}},                                      // one padding sign
      {"AAEC", {0, 1, 2}},                                   // a full group
      {"+/8A/w==", {0xfb, 0xff, 0x00, 0xff}},                // the two signs of the standard alphabet
      {"AAECAwQFBgcICQ==", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // several groups
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::uint8_t> out{42};
    ASSERT_TRUE(decode_base64(c.text, out).has_value());
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(Base64, RefusesAnythingElse) {
  const std::string_view cases[] = {
      "AA",        // padding missing
      "AAE",       // padding missing
      "A===",      // too much padding
      "AA=A",      // padding inside the group
      "AA==AAAA",  // padding before the end
      "-_8A",      // the URL-safe alphabet
      "AA E",      // whitespace
      "AB==",      // unused bits set
      "AAF=",      // unused bits set
      "AAAA\n",    // a line feed
  };
  for (auto text : cases) {
    SCOPED_TRACE(text);
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(decode_base64(text, out).has_value());
  }
}

}  // namespace
}  // namespace orvanto
