#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanto {

// The most of an address that a log line repeats. Addresses come from pages and can be megabytes long (data:
// addresses); the start names the site and the path, which is what whoever reads the log needs.
inline constexpr std::size_t LOGGED_ADDRESS_BYTES = 200;

// The longest line written, in bytes: a last bound for texts from outside (an engine's message).
inline constexpr std::size_t MAX_LOG_LINE_BYTES = 4096;

// `address` for a log line: as it is up to LOGGED_ADDRESS_BYTES, otherwise its start up to there (never cutting a
// UTF-8 character in two), "…" and the whole length, e.g. "data:text/plain,xxxx… (1048576 bytes)".
std::string logged_address(std::string_view address);

// Writes one line on standard error, for whoever supports the user: "orvanto-studio: " and `text`, whose line
// breaks become spaces, so that a text from outside (an address, the engine's message) stays on its one line.
// A text longer than MAX_LOG_LINE_BYTES is cut there. Addresses in `text` go through `logged_address` first.
void log_line(std::string_view text);

}  // namespace orvanto
