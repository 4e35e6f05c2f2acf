// The window-state file's text. Whatever it is, a state read from it has both sides from 1 to MAX_WINDOW_SIDE and a
// finite zoom, reads back the same once written, and fits the minimum and the screen once clamped.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "property.h"
#include "shell/window_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto;
  using namespace orvanto::fuzz;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<shell::WindowState> state = shell::parse_window_state(text);
  if (!state) return 0;
  const auto& s = *state;
  if (s.size.width < 1 || s.size.width > shell::MAX_WINDOW_SIDE || s.size.height < 1 ||
      s.size.height > shell::MAX_WINDOW_SIDE)
    property_failed("read a side out of range from " + printable(text));
  if (!std::isfinite(s.zoom)) property_failed("read a zoom that is not finite from " + printable(text));

  auto again = shell::parse_window_state(shell::format_window_state(s));
  if (!again || again->size != s.size || again->maximized != s.maximized || again->fullscreen != s.fullscreen)
    property_failed("a state did not read back: " + printable(shell::format_window_state(s)));

  constexpr shell::WindowSize MINIMUM{820, 560};
  constexpr shell::WindowSize SCREEN{1920, 1080};
  auto clamped = shell::clamp_window_state(s, MINIMUM, SCREEN);
  if (clamped.size.width < MINIMUM.width || clamped.size.width > SCREEN.width || clamped.size.height < MINIMUM.height ||
      clamped.size.height > SCREEN.height || clamped.zoom < shell::ZOOM_LEVELS[0] ||
      clamped.zoom > shell::ZOOM_LEVELS[std::size(shell::ZOOM_LEVELS) - 1])
    property_failed("a clamped state does not fit: " + printable(shell::format_window_state(clamped)));
  return 0;
}
