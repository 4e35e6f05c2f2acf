/*
 * Turns a work area into a window minimum and first size: room_for_window subtracts FRAME_ROOM,
 * and fit_window clamps the minimum into that room before it clamps the size.
 */
#include "shell/window_fit.h"

#include <algorithm>

namespace orvanto::shell {

WindowSize room_for_window(WindowSize work_area) {
  return {.width = std::max(1, work_area.width - FRAME_ROOM.width),
          .height = std::max(1, work_area.height - FRAME_ROOM.height)};
}

WindowFit fit_window(WindowSize minimum, WindowSize size, std::optional<WindowSize> work_area) {
  if (!work_area) return {.minimum = minimum, .size = size};
  const WindowSize room = room_for_window(*work_area);
  // A 1280×720 work area gives room 1264×656: minimum 820×560 stays, size 1440×900 becomes
  // 1264×656.
  const WindowSize fitted_minimum{.width = std::clamp(minimum.width, 1, room.width),
                                  .height = std::clamp(minimum.height, 1, room.height)};
  return {.minimum = fitted_minimum,
          .size = {.width = std::clamp(size.width, fitted_minimum.width, room.width),
                   .height = std::clamp(size.height, fitted_minimum.height, room.height)}};
}

}  // namespace orvanto::shell
