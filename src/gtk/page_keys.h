#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "gtk/gobject_ptr.h"
#include "shell/page_keys.h"

// Applies the page keys (shell/page_keys.h): the keys that the page gets first and the window acts on after.
namespace orvanto::gtk {

// A key press as the page keys see it: the character typed in the active keyboard group and the Latin letter of
// the same hardware key in another group, read from the display's keymap.
shell::PressedKey unwrap_key(const GdkEventKey& event);

// Hands `handler` each page key that `view` let go by. The engine sends every key press to the page first and
// reports it handled; one that the page did not take (no preventDefault, no field that typed it) the engine
// dispatches again, and the view passes it on to the toolkit's usual propagation then. A handler run after the
// view's own sees exactly those. The shell's other keys are accelerators (gtk/keys.h) and never reach the page.
class PageKeys {
 public:
  PageKeys(GtkWidget* view, std::function<void(shell::PageKeyAction)> handler);
  ~PageKeys();
  PageKeys(const PageKeys&) = delete;
  PageKeys& operator=(const PageKeys&) = delete;

 private:
  static gboolean on_key_press_event(GtkWidget* view, GdkEventKey* event, gpointer self);

  GObjectPtr<GtkWidget> m_view;
  std::function<void(shell::PageKeyAction)> m_handler;
};

}  // namespace orvanto::gtk
