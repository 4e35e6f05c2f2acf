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
  GMainLoop* loop;
};

// Starts the entry once, with a launch context tied to the key press at `time`.
gboolean launch_on_key(GtkWidget* window, guint32 time, Launcher* launcher) {
  if (launcher->launched) return TRUE;
  launcher->launched = true;
  g_autoptr(GdkAppLaunchContext) context = gdk_display_get_app_launch_context(gtk_widget_get_display(window));
  gdk_app_launch_context_set_timestamp(context, time);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch(G_APP_INFO(launcher->info), nullptr, G_APP_LAUNCH_CONTEXT(context), &error)) {
    std::printf("failed %s\n", error->message);
  } else {
    std::printf("launched\n");
  }
  std::fflush(stdout);
  return TRUE;
}

#if GTK_CHECK_VERSION(4, 0, 0)
gboolean on_key_pressed(GtkEventControllerKey* keys, guint, guint, GdkModifierType, gpointer data) {
  GtkEventController* controller = GTK_EVENT_CONTROLLER(keys);
  return launch_on_key(gtk_event_controller_get_widget(controller),
                       gtk_event_controller_get_current_event_time(controller), static_cast<Launcher*>(data));
}

// The window's surface is on the screen.
void on_surface_mapped(GdkSurface* surface, GParamSpec*, gpointer) {
  if (!gdk_surface_get_mapped(surface)) return;
  g_signal_handlers_disconnect_by_func(surface, reinterpret_cast<gpointer>(on_surface_mapped), nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_realize(GtkWidget* window, gpointer) {
  g_signal_connect(gtk_native_get_surface(GTK_NATIVE(window)), "notify::mapped", G_CALLBACK(on_surface_mapped),
                   nullptr);
}
#else
gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer data) {
  return launch_on_key(window, event->time, static_cast<Launcher*>(data));
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}
#endif

void on_destroy(GtkWidget*, gpointer data) {
  g_main_loop_quit(static_cast<Launcher*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
#if GTK_CHECK_VERSION(4, 0, 0)
  // GTK 4 takes no arguments, so it names the program from none: the app id that the compositor reports is the
  // program's name only when it is set.
  g_set_prgname("startup_launcher");
  gtk_init();
#else
  gtk_init(&argc, &argv);
#endif
  if (argc != 3) {
    std::fprintf(stderr, "usage: startup_launcher DESKTOP-FILE TITLE\n");
    return 2;
  }
  Launcher launcher{g_desktop_app_info_new_from_filename(argv[1]), false, g_main_loop_new(nullptr, FALSE)};
  if (launcher.info == nullptr) {
    std::fprintf(stderr, "not a desktop entry: %s\n", argv[1]);
    return 2;
  }
#if GTK_CHECK_VERSION(4, 0, 0)
  GtkWidget* window = gtk_window_new();
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), &launcher);
  gtk_widget_add_controller(window, keys);
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);
#else
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), &launcher);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
#endif
  gtk_window_set_title(GTK_WINDOW(window), argv[2]);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &launcher);
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_present(GTK_WINDOW(window));
#else
  gtk_widget_show_all(window);
#endif
  g_main_loop_run(launcher.loop);
  g_main_loop_unref(launcher.loop);
  g_object_unref(launcher.info);
  return 0;
}
