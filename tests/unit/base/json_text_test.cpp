#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanto {
namespace {

struct LiteralCase {
  std::string_view text;
  std::string_view literal;
};
const LiteralCase LITERAL_CASES[] = {
    {.text = "https://studio.orvanto.app/my-studio/", .literal = "\"https://studio.orvanto.app/my-studio/\""},
    {.text = "a\"b\\c", .literal = "\"a\\\"b\\\\c\""},         // the two characters that always need escapes
    {.text = "\n\r\t\b\f", .literal = "\"\\n\\r\\t\\b\\f\""},  // short escapes
    {.text = std::string_view("\x00\x1f", 2), .literal = "\"\\u0000\\u001f\""},  // other control characters
    {.text = "/ \x7f ё", .literal = "\"/ \x7f ё\""},  // slash, DEL and non-ASCII stay as they are
    {.text = "", .literal = "\"\""},
};

TEST(JsonStringLiteral, EscapesExactlyWhatTheStandardRequires) {
  for (const auto& c : LITERAL_CASES) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_string_literal(c.text), c.literal);
  }
}

}  // namespace
}  // namespace orvanto
