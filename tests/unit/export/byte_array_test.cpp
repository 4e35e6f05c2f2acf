#include "export/byte_array.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvanto::reports {
namespace {

// Reads `text` with the readable margins that the reader expects around it.
std::optional<size_t> read(std::string_view text, std::vector<std::uint8_t>& bytes) {
  std::string buffer = std::string(PLAIN_ARRAY_READ_BEFORE, '"') + std::string(text) +
                       std::string(PLAIN_ARRAY_READ_AFTER, '7');  // digits after the text must not count
  return read_plain_byte_array(std::string_view(buffer).substr(PLAIN_ARRAY_READ_BEFORE, text.size()), bytes);
}

TEST(PlainByteArray, ReadsTheSerialisersForm) {
  struct Case {
    std::string_view text;
    std::vector<std::uint8_t> bytes;
    size_t length;
  };
  const Case cases[] = {
      {"[]", {}, 2},                                   // empty
      {"[0]", {0}, 3},                                 // zero is no leading zero
      {"[255]", {255}, 5},                             // the largest byte
      {"[7,42,199,0,100]", {7, 42, 199, 0, 100}, 16},  // one, two and three digits
      {"[1,2],\"first\":true}", {1, 2}, 5},            // the text after the array is not read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::uint8_t> bytes{9, 9};
    auto length = read(c.text, bytes);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, c.length);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(PlainByteArray, LeavesEveryOtherFormToTheGeneralReader) {
  const std::string_view cases[] = {
      "[ 1]",    "[1 ]",   "[1, 2]",                            // white space, valid JSON
      "[01]",    "[00]",                                        // leading zeros
      "[256]",   "[1000]", "[-1]",   "[-0]", "[1.5]", "[1e2]",  // out of range or not plain integers
      "[\"1\"]", "[true]", "[[1]]",                             // other values
      "[1,]",    "[,1]",   "[1,,2]", "[,]",                     // misplaced commas
      "[1",      "[1,2",                                        // not closed within the text
      "",        "[",      "1]",     "{}",                      // no array
  };
  for (auto text : cases) {
    SCOPED_TRACE(text);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(read(text, bytes).has_value());
  }
}

TEST(PlainByteArray, AgreesWithASimpleReaderAtEverySize) {
  std::mt19937 random(11);
  // Sizes around the reader's 64-character blocks, and a full piece.
  for (size_t count : {1u, 2u, 15u, 16u, 17u, 21u, 22u, 63u, 64u, 65u, 1000u, 262144u}) {
    SCOPED_TRACE(count);
    std::vector<std::uint8_t> expected(count);
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
      expected[i] = static_cast<std::uint8_t>(random() % (i % 3 == 0 ? 10 : 256));  // many one-digit numbers too
      text += (i == 0 ? "" : ",") + std::to_string(expected[i]);
    }
    text += "]";
    std::vector<std::uint8_t> bytes;
    auto length = read(text, bytes);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, text.size());
    EXPECT_EQ(bytes, expected);
  }
}

}  // namespace
}  // namespace orvanto::reports
