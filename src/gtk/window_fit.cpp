/*
 * Asks the default display for its first work area, and gives none when there is no display or the
 * area has no width or height.
 */
#include "gtk/window_fit.h"

#include "gtk/toolkit.h"

namespace orvanto::gtk {

std::optional<shell::WindowSize> monitor_work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  const auto area = toolkit::first_work_area(display);
  if (!area || area->width <= 0 || area->height <= 0) return std::nullopt;
  return area;
}

}  // namespace orvanto::gtk
