#pragma once

// Helpers shared by the build-time tools that write C++ sources.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace orvanto::tools {

// "constexpr std::uint8_t NAME[N] = {...};" with sixteen bytes a line.
inline std::string byte_array(std::string_view name, std::span<const std::uint8_t> bytes) {
  std::string out = "constexpr std::uint8_t ";
  out += name;
  out += "[" + std::to_string(bytes.size()) + "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += (i % 16 == 0) ? "\n    " : " ";
    out += std::to_string(bytes[i]) + ",";
  }
  out += "\n};\n";
  return out;
}

// A C++ string literal for any bytes. Octal escapes stop after three digits, so no following character can
// extend them.
inline std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  out += '"';
  return out;
}

// Writes `text` beside `file` and renames it into place, so that a failed run never leaves half a source for the
// compiler.
inline Status write_file_atomically(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return fail("cannot write " + temporary.string());
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) return fail("cannot rename " + temporary.string() + ": " + error.message());
  return {};
}

}  // namespace orvanto::tools
