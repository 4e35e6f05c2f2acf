#pragma once

#include "gtk/engine.h"

#include <functional>
#include <memory>

#include "gtk/find_bar.h"
#include "gtk/gobject_ptr.h"
#include "gtk/message_bar.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"
#include "shell/page_keys.h"

// Applies the page keys (shell/page_keys.h): the keys that the page gets first and the window acts on after.
namespace orvanto::gtk {

// A key press as the page keys see it: the character typed in the active keyboard group and the Latin letter of
// the same hardware key in another group, read from the display's keymap.
shell::PressedKey unwrap_key(const toolkit::Keystroke& key);

// Acts on each page key that `view` let go by: undo and redo in the page, the find bar (made in `messages` the
// first time the user looks for something) and printing over `window`. The engine sends every key press to the
// page first and reports it handled; one that the page did not take (no preventDefault, no field that typed it)
// the engine dispatches again, and the view passes it on to the toolkit's usual propagation then. A handler run
// after the view's own sees exactly those. The shell's other keys are accelerators (gtk/window_keys.h) and never reach
// the page. Alt with an arrow or Home the engine never passes on: the shell's script in `content` reports those,
// and `navigate` takes them (back, forward, home).
class PageKeys {
 public:
  PageKeys(WebKitWebView* view, WebKitUserContentManager* content, GtkWindow* window, MessageArea& messages,
           FindReport report, std::function<void(shell::PageKeyAction)> navigate);
  PageKeys(const PageKeys&) = delete;
  PageKeys& operator=(const PageKeys&) = delete;

  void act(shell::PageKeyAction action);

 private:
  bool on_key_press(const toolkit::Keystroke& key);
  static gboolean on_reported_key(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self);
  FindBar& find_bar();

  WebKitWebView* m_view;  // the window's, which outlives its page keys
  GtkWindow* m_window;
  MessageArea& m_messages;
  FindReport m_report;
  std::function<void(shell::PageKeyAction)> m_navigate;
  std::unique_ptr<FindBar> m_find_bar;  // from the first time that the user looks for something
  toolkit::WatchPtr m_key_presses;
  Connections m_connections;
};

}  // namespace orvanto::gtk
