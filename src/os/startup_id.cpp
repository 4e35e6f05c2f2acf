/*
 * Extracts the numeric time stamp that follows the last "_TIME" in a startup id.
 */
#include "os/startup_id.h"

#include <charconv>

namespace orvanto::os {

std::optional<std::uint32_t> startup_id_time(std::string_view id) {
  std::size_t at = id.rfind("_TIME");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = id.substr(at + 5);
  std::uint32_t time = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
  // Rejects overflow, an empty tail and trailing non-digits: "_TIME12x" stops parsing at "x", so
  // it gives none.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return time;
}

}  // namespace orvanto::os
