#pragma once

#include <optional>

#include "shell/window_memory.h"

// How big the main window may be on the monitor that it appears on. The window's own minimum (820×560) and
// first-start size (1440×900) are in logical pixels; a HiDPI scale or a small screen can leave a work area
// smaller than either, and a window manager cannot fit a window whose minimum is larger than the screen.
namespace orvanto::shell {

using shell::WindowSize;

// What a window manager's title bar and frame (or GTK's own title bar) may take around the window's inner size,
// in logical pixels; the inner size leaves this much of the work area free.
inline constexpr WindowSize FRAME_ROOM{.width = 16, .height = 64};

struct WindowFit {
  WindowSize minimum;
  WindowSize size;
  friend bool operator==(const WindowFit&, const WindowFit&) = default;
};

// The largest inner size that fits `work_area` with the frame around it: never below 1×1.
WindowSize room_for_window(WindowSize work_area);

// The minimum and the first size of the window for a monitor whose work area (the screen less panels and docks)
// is `work_area`, in the same logical pixels as the sizes (GDK reports it so, whatever the monitor's scale).
// Each side of the minimum shrinks to the room for the window when it is larger; the size stays between the
// minimum and that room. Without a work area (no monitor known) both stay as wanted.
WindowFit fit_window(WindowSize minimum, WindowSize size, std::optional<WindowSize> work_area);

}  // namespace orvanto::shell
