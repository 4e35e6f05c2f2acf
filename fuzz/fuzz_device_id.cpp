// The device-identity settings text. The first input byte chooses the mode:
//  - even: the rest is the whole settings text. Whatever it is, an identifier read from it has 8 to 80 bytes,
//    each an ASCII letter, digit, "-" or "_".
//  - odd: the rest is an identifier candidate, written into a settings file as a JSON string (with escapes
//    and surroundings that bits 1-7 of the first byte choose). It is read back exactly when it is a valid
//    identifier and the text has no byte-order mark, and not at all otherwise.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "property.h"
#include "shell/device_identity.h"

namespace orvanto::fuzz {
namespace {

bool is_identifier(std::string_view id) {
  if (id.size() < 8 || id.size() > 80) return false;
  for (char c : id) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

void check_any_text(std::string_view text) {
  std::optional<std::string> id = shell::parse_device_id(text);
  if (id && !is_identifier(*id)) property_failed("read an invalid identifier " + printable(*id));
}

// `candidate` as a JSON string literal: quotation mark, backslash and control bytes always escaped, ASCII letters
// and digits escaped as \u00XX when `escape_all` says so, every other byte as it is (invalid UTF-8 included).
std::string string_literal(std::string_view candidate, bool escape_all) {
  std::string out = "\"";
  for (char c : candidate) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '"' || c == '\\' || (escape_all && byte < 0x80)) {
      char escaped[7];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

void check_written_identifier(std::string_view candidate, unsigned layout) {
  static constexpr std::string_view SPACES[] = {"", " \t\r\n", "\n", "  "};
  bool with_byte_order_mark = (layout & 1) != 0 && (layout & 2) != 0 && (layout & 4) != 0;
  std::string_view space = SPACES[(layout >> 1) & 3];
  std::string value = string_literal(candidate, (layout & 8) != 0);
  std::string text = with_byte_order_mark ? "\xEF\xBB\xBF" : "";
  text += space;
  text += (layout & 16) != 0 ? R"({"other":[1,{"deviceId":"x"}],"cloud":{"region":"eu","deviceId":)" + value + "}}"
                             : R"({"cloud":{"deviceId":)" + value + "}}";
  text += space;

  std::optional<std::string> id = shell::parse_device_id(text);
  bool readable = is_identifier(candidate) && !with_byte_order_mark;
  if (readable && id != candidate) property_failed("a valid identifier was not read back: " + printable(text));
  if (!readable && id) property_failed("read " + printable(*id) + " from " + printable(text));
}

}  // namespace
}  // namespace orvanto::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto::fuzz;
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    check_any_text(rest);
  } else {
    check_written_identifier(rest, data[0] >> 1);
  }
  return 0;
}
