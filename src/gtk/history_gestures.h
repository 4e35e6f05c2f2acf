#pragma once

#include "gtk/engine.h"

#include "gtk/gobject_ptr.h"
#include "gtk/toolkit.h"
#include "shell/history.h"

// Back and forward through the window's pages (shell/history.h): the mouse's back and forward buttons, the
// engine's two-finger swipe on a touchpad, and the steps that the window's keys ask for.
namespace orvanto::gtk {

class HistoryGestures {
 public:
  // Turns on the engine's swipe gesture of `view` and takes its back and forward buttons.
  explicit HistoryGestures(WebKitWebView* view);
  HistoryGestures(const HistoryGestures&) = delete;
  HistoryGestures& operator=(const HistoryGestures&) = delete;

  // Goes to the nearest studio page in the direction of `step`. Returns false, having done nothing, when there
  // is none.
  bool step(shell::HistoryStep step);

 private:
  bool on_button_press(guint button);

  GObjectPtr<WebKitWebView> m_view;
  toolkit::WatchPtr m_button_presses;
};

}  // namespace orvanto::gtk
