#include "gtk/activation.h"

#include "gtk/compat.h"
#include "gtk/display_backends.h"
#include "gtk/toolkit.h"
#include "os/startup_id.h"

namespace orvanto::gtk {

void present_with_token(GtkWindow* window, const std::string& token) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_WAYLAND
  if (!token.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
    // The display hands the token to the next focus request, which presenting makes.
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    compat::notify_startup_complete(display, token.c_str());
    return;
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (!token.empty() && GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_set_startup_notification_id(display, token.c_str());
    // Sets the window's user time from the id and sends the launcher's "remove" message.
    gtk_window_set_startup_id(window, token.c_str());
    gtk_window_present_with_time(window, os::startup_id_time(token).value_or(toolkit::server_time(window)));
    return;
  }
#endif
  (void)display;
  gtk_window_present_with_time(window, toolkit::server_time(window));
}

}  // namespace orvanto::gtk
