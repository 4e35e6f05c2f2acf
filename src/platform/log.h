#pragma once

#include <string_view>

namespace orvanto::platform {

// Writes one line on standard error, for whoever supports the user: "orvanto-studio: " and `text`, whose line
// breaks become spaces, so that a text from outside (an address, the engine's message) stays on its one line.
void log_line(std::string_view text);

}  // namespace orvanto::platform
