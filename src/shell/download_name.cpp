#include "shell/download_name.h"
#include "base/ascii.h"

#include <cstdint>
#include <optional>

namespace orvanto::shell {

namespace {

// An extension longer than this is no extension worth keeping when a long name is cut.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 16;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes taken from the text
};

// The UTF-8 sequence at the start of `text`, or none when it is not valid (overlong forms, surrogates and values
// above U+10FFFF included).
std::optional<Decoded> decode_one(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Decoded{value, length};
}

bool is_replaced(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
  if (c == U'/' || c == U'\\') return true;
  // Bidirectional embeddings, overrides and isolates, and the marks: they change how the name reads.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
  return c == 0x200E || c == 0x200F || c == 0x061C;
}

bool is_trimmed(char c) {
  return c == '.' || c == ' ';
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_trimmed(text.back()))
    text.remove_suffix(1);
  return text;
}

// The longest start of `text` of at most `bytes` bytes that ends at a character boundary (`text` is valid UTF-8).
std::string_view cut_at_boundary(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

// Where the extension of `name` begins ("report.pdf" -> ".pdf", "archive.tar.gz" -> ".tar.gz"), or its size when
// it has none. A full stop that begins the name starts no extension.
std::size_t extension_start(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return name.size();
  std::string_view stem = name.substr(0, dot);
  constexpr std::string_view TAR = ".tar";
  if (stem.size() > TAR.size()) {
    if (equals_ascii_lower(stem.substr(stem.size() - TAR.size()), TAR)) return dot - TAR.size();
  }
  return dot;
}

}  // namespace

std::string sanitize_download_name(std::string_view suggested) {
  std::string clean;
  clean.reserve(suggested.size());
  while (!suggested.empty()) {
    auto decoded = decode_one(suggested);
    if (!decoded) {
      clean += '_';
      suggested.remove_prefix(1);
      continue;
    }
    if (is_replaced(decoded->code_point))
      clean += '_';
    else
      clean.append(suggested.substr(0, decoded->length));
    suggested.remove_prefix(decoded->length);
  }

  std::string_view name = clean;
  while (!name.empty() && is_trimmed(name.front()))
    name.remove_prefix(1);
  name = trim_end(name);

  std::string result;
  if (name.size() <= MAX_DOWNLOAD_NAME_BYTES) {
    result = name;
  } else {
    std::size_t at = extension_start(name);
    std::string_view extension = name.substr(at);
    if (extension.size() > MAX_KEPT_EXTENSION_BYTES) extension = {};
    std::string_view stem = cut_at_boundary(name, MAX_DOWNLOAD_NAME_BYTES - extension.size());
    result = std::string(trim_end(stem)) + std::string(extension);
  }
  if (result.empty() || result.front() == '.') result = std::string(FALLBACK_DOWNLOAD_NAME) + result;
  return result;
}

std::string numbered_download_name(std::string_view name, unsigned number) {
  if (number == 0) return std::string(name);
  std::size_t at = extension_start(name);
  return std::string(name.substr(0, at)) + " (" + std::to_string(number) + ")" + std::string(name.substr(at));
}

}  // namespace orvanto::shell
