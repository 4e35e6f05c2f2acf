#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace orvanto {
namespace {

using namespace std::string_view_literals;

struct DecodeCase {
  std::string_view text;
  std::optional<Utf8Character> character;
};
constexpr DecodeCase DECODE_CASES[] = {
    {"a", Utf8Character{U'a', 1}},                     // ASCII
    {"ab", Utf8Character{U'a', 1}},                    // only the first character is read
    {"\0z"sv, Utf8Character{0, 1}},                    // NUL is a character
    {"\x7F", Utf8Character{0x7F, 1}},                  // the last one-byte character
    {"\xC2\x80", Utf8Character{0x80, 2}},              // the first two-byte character
    {"Жx", Utf8Character{0x416, 2}},                   // two bytes, then more text
    {"\xDF\xBF", Utf8Character{0x7FF, 2}},             // the last two-byte character
    {"\xE0\xA0\x80", Utf8Character{0x800, 3}},         // the first three-byte character
    {"€", Utf8Character{0x20AC, 3}},                   // three bytes
    {"\xED\x9F\xBF", Utf8Character{0xD7FF, 3}},        // just below the surrogates
    {"\xEE\x80\x80", Utf8Character{0xE000, 3}},        // just above the surrogates
    {"\xEF\xBF\xBF", Utf8Character{0xFFFF, 3}},        // the last three-byte character
    {"\xF0\x90\x80\x80", Utf8Character{0x10000, 4}},   // the first four-byte character
    {"😀", Utf8Character{0x1F600, 4}},                 // four bytes
    {"\xF4\x8F\xBF\xBF", Utf8Character{0x10FFFF, 4}},  // the last character there is
    {"", std::nullopt},                                // nothing to read
    {"\x80", std::nullopt},                            // a stray continuation byte
    {"\xBF!", std::nullopt},                           // the last continuation byte, before ASCII
    {"\xC0\x80", std::nullopt},                        // overlong NUL
    {"\xC1\xBF", std::nullopt},                        // overlong U+007F
    {"\xE0\x9F\xBF", std::nullopt},                    // overlong U+07FF in three bytes
    {"\xF0\x8F\xBF\xBF", std::nullopt},                // overlong U+FFFF in four bytes
    {"\xED\xA0\x80", std::nullopt},                    // the first surrogate
    {"\xED\xBF\xBF", std::nullopt},                    // the last surrogate
    {"\xF4\x90\x80\x80", std::nullopt},                // U+110000, one above the last
    {"\xF5\x80\x80\x80", std::nullopt},                // a lead byte of larger values still
    {"\xFF", std::nullopt},                            // never in UTF-8
    {"\xD0", std::nullopt},                            // two bytes cut short by the end
    {"\xE2\x82", std::nullopt},                        // three bytes cut short by the end
    {"\xF0\x9F\x98", std::nullopt},                    // four bytes cut short by the end
    {std::string_view("€", 2), std::nullopt},          // the text ends inside a character whose bytes go on
    {std::string_view("😀", 3), std::nullopt},         // the same with four bytes
    {"\xD0z", std::nullopt},                           // second byte no continuation
    {"\xE2\x82z", std::nullopt},                       // third byte no continuation
    {"\xF0\x9F\x98\xF0\x9F\x98\x80", std::nullopt},    // fourth byte starts the next sequence
};

TEST(Utf8, DecodesOnlyAWellFormedSequenceAtTheStart) {
  for (const auto& c : DECODE_CASES) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    auto character = decode_utf8_character(c.text);
    ASSERT_EQ(character.has_value(), c.character.has_value());
    if (character) {
      EXPECT_EQ(character->code_point, c.character->code_point);
      EXPECT_EQ(character->length, c.character->length);
    }
  }
}

struct CutCase {
  std::string_view text;
  std::size_t max_bytes;
  std::string_view kept;
};
constexpr CutCase CUT_CASES[] = {
    {"abc", 5, "abc"},   // shorter than the bound: all of it
    {"abc", 3, "abc"},   // exactly the bound
    {"abc", 2, "ab"},    // ASCII is cut anywhere
    {"abc", 0, ""},      // nothing allowed
    {"aЖb", 2, "a"},     // inside a two-byte character: before it
    {"aЖb", 3, "aЖ"},    // right after it
    {"ЖЖ", 3, "Ж"},      // inside the second of two
    {"€", 1, ""},        // after the first byte of three
    {"€", 2, ""},        // after the second byte of three
    {"a😀", 4, "a"},     // inside a four-byte character
    {"a😀", 5, "a😀"},   // right after it
    {"a😀b", 5, "a😀"},  // before the ASCII that follows it
};

TEST(Utf8, CutsAtTheLastCharacterBoundaryWithinTheBound) {
  for (const auto& c : CUT_CASES) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " at " + std::to_string(c.max_bytes));
    EXPECT_EQ(cut_utf8(c.text, c.max_bytes), c.kept);
  }
}

TEST(Utf8, AppendsEachScalarValueAsTheDecoderReadsIt) {
  // The ends of each encoded length, and the neighbours of the surrogates.
  constexpr char32_t CODE_POINTS[] = {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  constexpr std::size_t LENGTHS[] = {1, 1, 2, 2, 3, 3, 3, 3, 3, 4, 4};
  for (std::size_t i = 0; i < std::size(CODE_POINTS); ++i) {
    SCOPED_TRACE(static_cast<std::uint32_t>(CODE_POINTS[i]));
    std::string out = "x";
    append_utf8(out, CODE_POINTS[i]);
    ASSERT_EQ(out.size(), 1 + LENGTHS[i]);
    EXPECT_EQ(decode_utf8_character(std::string_view(out).substr(1)), (Utf8Character{CODE_POINTS[i], LENGTHS[i]}));
  }
}

struct LengthCase {
  std::string_view text;
  std::size_t length;
};
constexpr LengthCase LENGTH_CASES[] = {
    {"a", 1},               // ASCII
    {"Жb", 2},              // a two-byte lead
    {"€", 3},               // a three-byte lead
    {"😀", 4},              // a four-byte lead
    {"\x80x"sv, 1},         // a stray continuation byte is a character of its own
    {"\xF8\x80\x80"sv, 1},  // a byte that leads nothing, likewise
    {"\xE2\x82"sv, 2},      // a sequence cut short by the end: what is left
    {"\xC3z"sv, 2},         // the continuation bytes are not checked
};

TEST(Utf8, SequenceLengthGoesByTheLeadByteAlone) {
  for (const auto& c : LENGTH_CASES) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(utf8_sequence_length(c.text), c.length);
  }
}

}  // namespace
}  // namespace orvanto
