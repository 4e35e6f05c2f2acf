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
inline void run_main_loop() { g_main_loop_run(main_loop()); }
inline void quit_main_loop() { g_main_loop_quit(main_loop()); }

// (window and input helpers go here)

// --- The engine ------------------------------------------------------------------------------------------------

// (engine helpers go here)

}  // namespace orvanto::gtk::compat
