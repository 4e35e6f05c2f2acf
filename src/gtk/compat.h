#pragma once

// The few spellings that differ between GTK 3 with the engine's 4.1 API and GTK 4 with its 6.0 API, as small
// static helpers, so that each behaviour of the glue is written once. A helper branches on
// `GTK_CHECK_VERSION(4, 0, 0)` (or on a later GTK 4 where a call needs it); the glue calls the helper and never
// branches itself for these.
#include "gtk/engine.h"

namespace orvanto::gtk::compat {

// --- Widgets ---------------------------------------------------------------------------------------------------

// Appends `child` to a box (GTK 3: packed at the start, neither expanding nor filling).
inline void box_append(GtkBox* box, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_box_append(box, child);
#else
  gtk_box_pack_start(box, child, FALSE, FALSE, 0);
#endif
}

// Makes `child` the one child of a window, frame, overlay or scrolled window.
inline void set_child(GtkWidget* parent, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_child(GTK_WINDOW(parent), child);
  } else if (GTK_IS_FRAME(parent)) {
    gtk_frame_set_child(GTK_FRAME(parent), child);
  } else if (GTK_IS_OVERLAY(parent)) {
    gtk_overlay_set_child(GTK_OVERLAY(parent), child);
  } else if (GTK_IS_SCROLLED_WINDOW(parent)) {
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), child);
  } else {
    g_critical("compat::set_child: %s holds no single child", G_OBJECT_TYPE_NAME(parent));
  }
#else
  gtk_container_add(GTK_CONTAINER(parent), child);
#endif
}

// Shows a window with everything in it (GTK 4's widgets are visible unless hidden).
inline void show_window(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_present(window);
#else
  gtk_widget_show_all(GTK_WIDGET(window));
#endif
}

inline void destroy_window(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_destroy(window);
#else
  gtk_widget_destroy(GTK_WIDGET(window));
#endif
}

// (more widget helpers go here)

// --- The window and input --------------------------------------------------------------------------------------

// The program's main loop, one on both toolkits (GTK 4 has no gtk_main).
inline GMainLoop* main_loop() {
  static GMainLoop* const loop = g_main_loop_new(nullptr, FALSE);
  return loop;
}
inline void run_main_loop() {
  g_main_loop_run(main_loop());
}
inline void quit_main_loop() {
  g_main_loop_quit(main_loop());
}

// A new toplevel window.
inline GtkWindow* new_window() {
#if GTK_CHECK_VERSION(4, 0, 0)
  return GTK_WINDOW(gtk_window_new());
#else
  return GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
#endif
}

// The smallest inner size of `window`, whose one child is (or becomes) `content`.
inline void set_minimum_size(GtkWindow* window, GtkWidget* content, int width, int height) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)window;
  gtk_widget_set_size_request(content, width, height);
#else
  (void)content;
  GdkGeometry geometry{};
  geometry.min_width = width;
  geometry.min_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
#endif
}

// Asks for `window` to appear in the middle of the screen. GTK 3 computes the place itself, so this holds where no
// window manager runs too; GTK 4 has no say in where a window appears (the display server places it).
inline void center_window(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)window;
#else
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
#endif
}

inline void unminimize(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_unminimize(window);
#else
  gtk_window_deiconify(window);
#endif
}

// Shows `window` and raises it above the others, without a focus request of its own on GTK 3 (GTK 4 has one call
// for all three).
inline void show_and_raise(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_present(window);
#else
  gtk_widget_show(GTK_WIDGET(window));
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_raise(gdk_window);
#endif
}

// The Alt key's modifier.
#if GTK_CHECK_VERSION(4, 0, 0)
inline constexpr GdkModifierType ALT_MASK = GDK_ALT_MASK;
#else
inline constexpr GdkModifierType ALT_MASK = GDK_MOD1_MASK;
#endif

// The keys (group and level) and key values that the hardware key `keycode` has on `display`'s keyboard, in
// every keyboard group; both arrays are freed with g_free. False when the key has none.
inline bool map_keycode(GdkDisplay* display, guint keycode, GdkKeymapKey** keys, guint** keyvals, gint* count) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return gdk_display_map_keycode(display, keycode, keys, keyvals, count) != FALSE;
#else
  return gdk_keymap_get_entries_for_keycode(gdk_keymap_get_for_display(display), keycode, keys, keyvals, count) !=
         FALSE;
#endif
}

// A new pinch gesture on `widget`; the caller owns the reference returned (on GTK 4 the widget holds one more).
// Undone with `detach_gesture`.
inline GtkGesture* attach_zoom_gesture(GtkWidget* widget) {
#if GTK_CHECK_VERSION(4, 0, 0)
  GtkGesture* gesture = gtk_gesture_zoom_new();
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(g_object_ref(gesture)));
  return gesture;
#else
  return gtk_gesture_zoom_new(widget);
#endif
}

// Ends what `gesture` was doing and takes it off `widget` (GTK 3: it goes with the caller's reference).
inline void detach_gesture(GtkWidget* widget, GtkGesture* gesture) {
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
#if GTK_CHECK_VERSION(4, 0, 0)
  if (gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)) == widget)
    gtk_widget_remove_controller(widget, GTK_EVENT_CONTROLLER(gesture));
#else
  (void)widget;
#endif
}

// Ends the launcher's startup notification of the launch with `startup_id` on `display`.
inline void notify_startup_complete(GdkDisplay* display, const char* startup_id) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gdk_display_notify_startup_complete(display, startup_id);
#else
  (void)display;
  gdk_notify_startup_complete_with_id(startup_id);
#endif
}

// (window and input helpers go here)

// --- The engine ------------------------------------------------------------------------------------------------

// (engine helpers go here)

}  // namespace orvanto::gtk::compat
