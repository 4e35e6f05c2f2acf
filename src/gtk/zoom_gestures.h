#pragma once

#include "gtk/engine.h"

#include <functional>

#include "gtk/gobject_ptr.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"
#include "shell/zoom_input.h"

// Zoom by the wheel and the touchpad (shell/zoom_input.h): Ctrl with the wheel, and a pinch on the touchpad.
namespace orvanto::gtk {

class ZoomGestures {
 public:
  // Hands `zoom` each step that Ctrl+wheel or a touchpad pinch over `view` makes. The page never sees Ctrl with
  // the wheel, as it never sees Ctrl+= and Ctrl+−; a pinch on a touchscreen stays the engine's own.
  ZoomGestures(WebKitWebView* view, std::function<void(shell::ZoomStep)> zoom);
  ~ZoomGestures();
  ZoomGestures(const ZoomGestures&) = delete;
  ZoomGestures& operator=(const ZoomGestures&) = delete;

 private:
  bool on_scroll(const toolkit::ScrollMotion& motion);
  static void on_pinch_begin(GtkGesture* gesture, GdkEventSequence* sequence, gpointer self);
  static void on_scale_changed(GtkGestureZoom* gesture, gdouble scale, gpointer self);

  GObjectPtr<WebKitWebView> m_view;
  GObjectPtr<GtkGesture> m_pinch;
  std::function<void(shell::ZoomStep)> m_zoom;
  shell::ZoomInput m_input;
  toolkit::WatchPtr m_scrolls;
  Connections m_connections;  // last: undone first
};

}  // namespace orvanto::gtk
