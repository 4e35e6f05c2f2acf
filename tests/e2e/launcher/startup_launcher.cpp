// A stand-in for a desktop's launcher in the end-to-end tests: one window that, on its first key press, starts
// the desktop entry that it was given through a GTK launch context, as a panel or a dock does. The launch
// context asks the display server for an activation token (on X11: a startup notification id) tied to that key
// press and hands it to the started program in its environment.
//
//   startup_launcher DESKTOP-FILE TITLE
//
// Prints "ready" once the window is shown and "launched" once the program is started, then runs on until it is
// stopped.

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace {

struct Launcher {
  GDesktopAppInfo* info;
  bool launched;
};

gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* launcher = static_cast<Launcher*>(data);
  if (launcher->launched) return TRUE;
  launcher->launched = true;
  g_autoptr(GdkAppLaunchContext) context = gdk_display_get_app_launch_context(gtk_widget_get_display(window));
  gdk_app_launch_context_set_timestamp(context, event->time);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch(G_APP_INFO(launcher->info), nullptr, G_APP_LAUNCH_CONTEXT(context), &error)) {
    std::printf("failed %s\n", error->message);
  } else {
    std::printf("launched\n");
  }
  std::fflush(stdout);
  return TRUE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: startup_launcher DESKTOP-FILE TITLE\n");
    return 2;
  }
  Launcher launcher{g_desktop_app_info_new_from_filename(argv[1]), false};
  if (launcher.info == nullptr) {
    std::fprintf(stderr, "not a desktop entry: %s\n", argv[1]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[2]);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), &launcher);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(launcher.info);
  return 0;
}
