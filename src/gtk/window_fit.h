#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "shell/window_fit.h"

namespace orvanto::gtk {

// The work area (the screen less panels and docks) of the monitor that a new window most likely appears on, in
// logical pixels (toolkit::first_work_area); none without a display, a monitor or a work area.
std::optional<shell::WindowSize> monitor_work_area();

}  // namespace orvanto::gtk
