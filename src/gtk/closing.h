#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "gtk/gobject_ptr.h"
#include "shell/closing.h"

namespace orvanto::gtk {

// Closes the window the way `shell::WindowClosing` decides: the page is asked by leaving it for an empty document
// (its `beforeunload` handler may have the user choose to stay; once that load starts, the page has let go), and a
// page that does not answer in time is closed anyway. `close_window` ends the window; it runs from the main loop,
// never inside one of the engine's signals.
//
// The engine's own way to ask, webkit_web_view_try_close(), is not used: when the page does not answer within a
// moment (well under a second) it closes the page without asking, so a page busy for a moment (a heavy frame of the
// 3D office, a loaded machine) would lose what the user typed.
class WindowCloser {
 public:
  WindowCloser(WebKitWebView* view, std::function<void()> close_window);
  ~WindowCloser();
  WindowCloser(const WindowCloser&) = delete;
  WindowCloser& operator=(const WindowCloser&) = delete;

  // The user asked to close the window (Ctrl+Q, the close button, the session's end).
  void request();
  // A script dialog of the page came up, or ended with `answer`.
  void dialog_opened();
  void dialog_closed(shell::ScriptDialogKind kind, shell::DialogAnswer answer);
  // The view's loads, from the window's handler: a load that starts while the page is asked means it let go.
  void load_changed(WebKitLoadEvent event);
  shell::Leaving leaving() const { return m_closing.leaving(); }

 private:
  static gboolean on_timer(gpointer self);
  static gboolean on_close_now(gpointer self);

  void apply(const shell::ClosingEffects& effects);
  void stop_timer();

  GObjectPtr<WebKitWebView> m_view;
  std::function<void()> m_close_window;
  shell::WindowClosing m_closing;
  guint m_timer = 0;
  guint m_close_source = 0;
};

}  // namespace orvanto::gtk
