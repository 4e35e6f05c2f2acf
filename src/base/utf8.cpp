/*
 * Decodes, measures, encodes and cuts UTF-8 byte by byte. The decoder validates strictly, while
 * utf8_sequence_length only looks at the lead byte, so walking malformed text still moves forward.
 * cut_utf8 uses the same continuation test to step back to a character boundary.
 */
#include "base/utf8.h"

#include <algorithm>

namespace orvanto {

namespace {

// True when byte lies in [low, high]. The defaults are the full 10xxxxxx continuation range, which
// is narrowed only for the second byte.
bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

}  // namespace

std::optional<Utf8Character> decode_utf8_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Utf8Character{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The second byte's range is narrower after the leads that could otherwise start an overlong form (0xE0,
  // 0xF0), a surrogate (0xED) or a value above U+10FFFF (0xF4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    // The lead keeps five payload bits for two bytes, four for three and three for four; each
    // continuation byte then adds six. For E2 82 AC: 0x02, then 0x82, then 0x20AC, length 3.
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;  // a continuation byte, or a lead that only overlong forms or too large values have
  }
  // Checking the size first keeps every byte(i) with i below length inside the text.
  if (text.size() < length || !is_continuation(byte(1), low, high)) return std::nullopt;
  value = (value << 6) | (byte(1) & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return Utf8Character{value, length};
}

std::size_t utf8_sequence_length(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
  }
  // At least 1 for a non-empty text; a sequence cut off by the end counts only the bytes left.
  return std::min(length, text.size());
}

void append_utf8(std::string& out, char32_t code_point) {
  const char32_t c = code_point;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 gives 0xC3 0xA9.
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // text[end] exists, as end starts at max_bytes, below the size. For 61 C3 A9 and max_bytes 2,
  // text[2] continues a character, so end drops to 1 and the result is "a".
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end])))
    --end;
  return text.substr(0, end);
}

}  // namespace orvanto
