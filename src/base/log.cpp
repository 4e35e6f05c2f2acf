#include "base/log.h"

#include <cstdio>

namespace orvanto {

namespace {

// The start of `text` of at most `bytes` bytes, ending at a UTF-8 character boundary.
std::string_view cut_at_boundary(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

}  // namespace

std::string logged_address(std::string_view address) {
  if (address.size() <= LOGGED_ADDRESS_BYTES) return std::string(address);
  return std::string(cut_at_boundary(address, LOGGED_ADDRESS_BYTES)) + "… (" + std::to_string(address.size()) +
         " bytes)";
}

void log_line(std::string_view text) {
  std::string line = "orvanto-studio: " + std::string(cut_at_boundary(text, MAX_LOG_LINE_BYTES));
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace orvanto
