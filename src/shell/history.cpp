/*
 * Maps mouse buttons 8 and 9 to back and forward, and picks the nearest http or https entry in one
 * direction's history, so a step skips the boot page.
 */
#include "shell/history.h"

#include "base/ascii.h"

namespace orvanto::shell {

std::optional<HistoryStep> history_button(unsigned button) {
  switch (button) {
    case 8:
      return HistoryStep::Back;
    case 9:
      return HistoryStep::Forward;
    default:
      return std::nullopt;
  }
}

std::optional<std::size_t> history_target(std::span<const std::string_view> addresses) {
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (has_scheme(addresses[i], "https") || has_scheme(addresses[i], "http")) return i;
  }
  return std::nullopt;
}

}  // namespace orvanto::shell
