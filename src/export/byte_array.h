#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The fast reader of `bytes` arrays. A piece is up to 262144 elements, and a general JSON reader spends most of
// its time on them; the page's serialiser writes them in one plain form that a dedicated loop reads far faster.
namespace orvanto::reports {

// How far reads may reach beyond the text that `read_plain_byte_array` is given: the JSON reader's padding.
inline constexpr size_t PLAIN_ARRAY_READ_AFTER = 64;
inline constexpr size_t PLAIN_ARRAY_READ_BEFORE = 3;

// Reads the JSON array at the start of `text` into `bytes` when it is written plainly: "[" and "]" around
// integers from 0 to 255 separated by commas, with no white space and no sign, fraction, exponent or leading
// zero. Returns the length of the array's text, through its "]". Returns none for anything else, valid JSON or
// not, leaving `bytes` unspecified: such an array must be read by the general reader.
//
// For speed it reads whole words around the text: the PLAIN_ARRAY_READ_BEFORE bytes before `text` and the
// PLAIN_ARRAY_READ_AFTER bytes after it must be readable (their contents do not matter).
std::optional<size_t> read_plain_byte_array(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace orvanto::reports
