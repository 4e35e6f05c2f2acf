#include "gtk/activation.h"

#include "gtk/display_backends.h"
#include "os/startup_id.h"

namespace orvanto::gtk {

namespace {

// The X server's current time, so that the window manager accepts a focus request that did not come from an
// input event of ours (a later launch handing over). Other displays take the current time.
guint32 user_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

}  // namespace

void present_with_token(GtkWindow* window, const std::string& token) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_WAYLAND
  if (!token.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
    // The display hands the token to the next focus request, which presenting makes.
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    gdk_notify_startup_complete_with_id(token.c_str());
    return;
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (!token.empty() && GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_set_startup_notification_id(display, token.c_str());
    // Sets the window's user time from the id and sends the launcher's "remove" message.
    gtk_window_set_startup_id(window, token.c_str());
    gtk_window_present_with_time(window, os::startup_id_time(token).value_or(user_time(window)));
    return;
  }
#endif
  (void)display;
  gtk_window_present_with_time(window, user_time(window));
}

}  // namespace orvanto::gtk
