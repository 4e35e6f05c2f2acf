/*
 * Writes one prefixed line to standard error, with each newline in the text turned into a space.
 */
#include "platform/log.h"

#include <cstdio>
#include <string>

namespace orvanto::platform {

void log_line(std::string_view text) {
  std::string line = "orvanto-studio: " + std::string(text);
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace orvanto::platform
