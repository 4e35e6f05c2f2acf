#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reading and cutting UTF-8 text byte by byte, for the places that must treat every malformed byte on its own
// (file names, the hand-over message) or must not split a character.
namespace orvanto {

// One character read from the start of a UTF-8 text.
struct Utf8Character {
  char32_t code_point;
  std::size_t length;  // the bytes it takes, 1 to 4
  friend bool operator==(const Utf8Character&, const Utf8Character&) = default;
};

// The well-formed UTF-8 sequence at the start of `text`, or none when it does not start with one: an empty text,
// a byte that starts no sequence (a continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF), a sequence cut short by the
// end of the text or by a byte that does not continue it, an overlong form, a surrogate (U+D800 to U+DFFF) or a
// value above U+10FFFF. NUL is a character like any other.
std::optional<Utf8Character> decode_utf8_character(std::string_view text);

// The bytes that the character at the start of `text` takes by its lead byte alone, 1 to 4, never more than the
// text holds: for walking text that may be malformed, where a stray byte counts as one character. None of the
// continuation bytes is checked. `text` is not empty.
std::size_t utf8_sequence_length(std::string_view text);

// Appends the UTF-8 form of `code_point`, a Unicode scalar value (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t code_point);

// The longest start of `text` of at most `max_bytes` bytes that does not end inside a character. Meant for valid
// UTF-8; in other text the end only moves back over continuation bytes.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace orvanto
