#include "base/ascii.h"

#include <gtest/gtest.h>

namespace orvanto {
namespace {

struct SchemeCase {
  std::string_view url;
  std::string_view scheme;
  bool has;
};
constexpr SchemeCase SCHEME_CASES[] = {
    {"orvanto://localhost/index.html", "orvanto", true},  // the local scheme
    {"ORVANTO://localhost/", "orvanto", true},            // schemes are case-insensitive
    {"orvanto-x://localhost/", "orvanto", false},         // only starts like it
    {"orvanto", "orvanto", false},                        // no colon
    {"https://evil.example/orvanto:", "orvanto", false},  // the scheme only in the path
    {"HTTPS://a/", "https", true},                        // every letter lowered
    {"http://a/", "https", false},                        // shorter scheme
    {"", "https", false},                                 // empty
};

TEST(Ascii, HasSchemeComparesTheSchemeInAnyCase) {
  for (const auto& c : SCHEME_CASES) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(has_scheme(c.url, c.scheme), c.has);
  }
}

TEST(Ascii, LowersAsciiLettersOnly) {
  EXPECT_EQ(ascii_lower("Studio.EXAMPLE"), "studio.example");
  EXPECT_EQ(ascii_lower("ÄÖ-Ж"), "ÄÖ-Ж");  // bytes above ASCII stay as they are, whatever the locale
  EXPECT_TRUE(equals_ascii_lower(".TAR", ".tar"));
  EXPECT_FALSE(equals_ascii_lower(".tar", ".TAR"));  // the second text is the lower-case form
}

TEST(Ascii, IdCharactersAreLettersDigitsHyphenAndUnderscore) {
  for (char c : std::string_view("azAZ09-_")) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(is_ascii_id_character(c));
  }
  // The neighbours of each range, the separators that ids must not hold, and every byte above ASCII.
  for (char c : std::string_view("`{@[/:. \0\n+=\"\\", 14)) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_FALSE(is_ascii_id_character(c));
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    EXPECT_FALSE(is_ascii_id_character(static_cast<char>(byte))) << byte;
}

}  // namespace
}  // namespace orvanto
