#pragma once

#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>

// What the fuzz targets share. A property that does not hold ends the run with abort(), which libFuzzer treats
// like a crash: it keeps the input as an artifact and exits non-zero, and so does `fuzz/run`.
namespace orvanto::fuzz {

// `bytes` with everything but printable ASCII written as \xHH, for failure messages.
inline std::string printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      out.push_back(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out.append(escaped);
    }
  }
  return out;
}

[[noreturn]] inline void property_failed(std::string_view what,
                                         std::source_location where = std::source_location::current()) {
  std::fprintf(stderr, "%s:%u: property failed: %.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<int>(what.size()), what.data());
  std::abort();
}

// Callers that need a detailed message build it only once the property is known to fail.
inline void require(bool holds, std::string_view what, std::source_location where = std::source_location::current()) {
  if (!holds) property_failed(what, where);
}

// Whether `text` is well-formed UTF-8, by simdjson's validator rather than by the code under test.
inline bool is_valid_utf8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

// The number of characters (code points) in well-formed UTF-8: every byte that does not continue a sequence.
inline size_t count_characters(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++count;
  }
  return count;
}

}  // namespace orvanto::fuzz
