#include "gtk/window_fit.h"

namespace orvanto::gtk {

std::optional<shell::WindowSize> monitor_work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);  // in application pixels: the monitor's scale is divided out
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return shell::WindowSize{area.width, area.height};
}

}  // namespace orvanto::gtk
