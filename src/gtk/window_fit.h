#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "shell/window_fit.h"

namespace orvanto::gtk {

// The work area (the screen less panels and docks) of the monitor that a new window most likely appears on, the
// primary one, else the first, in logical pixels; none when the display knows no monitor.
std::optional<shell::WindowSize> monitor_work_area();

}  // namespace orvanto::gtk
