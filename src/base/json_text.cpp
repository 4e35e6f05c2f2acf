/*
 * Escapes a text into a JSON string literal byte by byte, so bytes from 0x80 up, invalid UTF-8
 * included, pass through unchanged.
 */
#include "base/json_text.h"

namespace orvanto {

std::string json_string_literal(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  // Room for the text and its two quotes; escapes can still make the string grow.
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(HEX[byte >> 4]);
          out.push_back(HEX[byte & 0xf]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace orvanto
