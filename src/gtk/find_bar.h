#pragma once

#include "gtk/engine.h"

#include <functional>

#include "gtk/gobject_ptr.h"
#include "gtk/message_bar.h"
#include "gtk/toolkit.h"
#include "shell/find_bar.h"
#include "shell/page_keys.h"

namespace orvanto::gtk {

// Whether the bar also writes its count to standard error (with the support switch), for whoever supports the
// user and for the end-to-end tests.
enum class FindReport { Quiet, StandardError };

// The find bar under the web view: a search entry, the count (shell/find_bar.h says it), the previous and next
// buttons and a close button, over the engine's find controller. It is made when the user first asks to find.
// The keys pressed in its entry go through the page keys (shell/page_keys.h) with the entry as their target;
// the actions that are not the bar's own (print) go to `handler`.
class FindBar {
 public:
  FindBar(WebKitWebView* view, MessageArea& area, FindReport report, std::function<void(shell::PageKeyAction)> handler);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Shows the bar and puts the focus in its entry, with its text selected; a text left from before is searched
  // again.
  void open();
  // Hides the bar, takes the matches' highlights away and gives the focus back to the page.
  void close();
  // Selects the next or the previous match of the entry's text; on a closed bar, opens it instead.
  void step(shell::FindStep step);

 private:
  static void on_search_changed(GtkSearchEntry* entry, gpointer self);
  bool on_entry_key(const toolkit::Keystroke& key);
  // A key pressed in the entry; false leaves it to the entry.
  bool entry_key(const shell::PressedKey& key);
  static void on_found_text(WebKitFindController* controller, guint count, gpointer self);
  static void on_failed_to_find_text(WebKitFindController* controller, gpointer self);
  void show_count();

  GObjectPtr<WebKitWebView> m_view;
  GObjectPtr<WebKitFindController> m_controller;
  std::function<void(shell::PageKeyAction)> m_handler;
  FindReport m_report;
  GtkWidget* m_bar;    // the area's widget, held by it
  GtkWidget* m_entry;  // a search entry
  GtkLabel* m_count_label;
  shell::FindCount m_count;
  shell::FindStep m_pending = shell::FindStep::First;  // the step whose answer comes next
  toolkit::WatchPtr m_entry_keys;
};

}  // namespace orvanto::gtk
