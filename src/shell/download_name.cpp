#include "shell/download_name.h"

#include <unicode/uchar.h>

#include "base/ascii.h"
#include "base/utf8.h"

namespace orvanto::shell {

namespace {

// An extension longer than this is no extension worth keeping when a long name is cut.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 16;

bool is_replaced(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
  if (c == U'/' || c == U'\\') return true;
  // Bidirectional embeddings, overrides and isolates, and the marks: they change how the name reads.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
  if (c == 0x200E || c == 0x200F || c == 0x061C) return true;
  // The line and paragraph separators, which break the name over lines, and every character that a file manager
  // draws as nothing (zero-width spaces and joiners, the Hangul fillers, variation selectors, tags): they hide
  // where a name really ends ("invoice.pdf" and fillers before ".exe").
  if (c == 0x2028 || c == 0x2029) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool is_trimmed(char c) {
  return c == '.' || c == ' ';
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_trimmed(text.back()))
    text.remove_suffix(1);
  return text;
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
    auto decoded = decode_utf8_character(suggested);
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
    std::string_view stem = cut_utf8(name, MAX_DOWNLOAD_NAME_BYTES - extension.size());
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
