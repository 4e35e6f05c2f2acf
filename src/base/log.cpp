/*
 * Shapes text before it reaches standard error: long addresses are shortened, and each line is
 * bounded and kept on one line.
 */
#include "base/log.h"

#include <cstdio>

#include "base/utf8.h"

namespace orvanto {

std::string logged_address(std::string_view address) {
  if (address.size() <= LOGGED_ADDRESS_BYTES) return std::string(address);
  return std::string(cut_utf8(address, LOGGED_ADDRESS_BYTES)) + "… (" + std::to_string(address.size()) + " bytes)";
}

void log_line(std::string_view text) {
  std::string line = "orvanto-studio: " + std::string(cut_utf8(text, MAX_LOG_LINE_BYTES));
  // Only line feeds are replaced; a carriage return passes through as it is.
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace orvanto
