#pragma once

#include "gtk/engine.h"

#include <chrono>
#include <functional>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/signals.h"
#include "shell/script_dialogs.h"

namespace orvanto::gtk {

// Shows the page's script dialogs (alert, confirm, prompt, the leave-page question) as the window's own Russian
// dialogs over `parent`, as `shell::decide_script_dialog` decides, and answers the page once the user has. The
// window hears when one comes up and how it ended: that is how it knows that the page waits for a person.
class ScriptDialogs {
 public:
  struct Hooks {
    std::function<void(shell::ScriptDialogKind)> opened;
    std::function<void(shell::ScriptDialogKind, shell::DialogAnswer)> closed;
    std::function<shell::Leaving()> leaving;  // why a page that asks before it is left is being left now
    // Whether the page holds a frame of another origin now, which may be the one that raised a dialog.
    std::function<shell::OtherFrames()> others;
  };

  ScriptDialogs(WebKitWebView* view, GtkWindow* parent, std::string studio_url, Hooks hooks);
  // A dialog still up goes, and its page is answered as if the dialog had been dismissed.
  ~ScriptDialogs();
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;

  // From the page view: the page raised `dialog`; the document at `address` is now on screen; the page's process
  // ended.
  void script_dialog(WebKitScriptDialog* dialog);
  void document_committed(std::string address);
  void process_ended();

 private:
  static void on_accept(GtkButton* button, gpointer self);
  static void on_cancel(GtkButton* button, gpointer self);
  static void on_dismiss(GtkWindow* dialog, gpointer self);

  void show(WebKitScriptDialog* dialog, shell::ScriptDialogKind kind, const shell::ScriptDialogLook& look);
  // The user answered the window's dialog: yes (its accept button) or no (cancel, Esc, the window's close).
  void answered(shell::DialogAnswer answer);
  // Answers the page's dialog, takes the window's dialog down and tells the hooks (unless the window is going).
  // `stop`: the user took the dialog's offer to stop the page's further dialogs.
  void finish(shell::DialogAnswer answer, bool tell, shell::DialogStreak::Stop stop = shell::DialogStreak::Stop::No);

  GObjectPtr<WebKitWebView> m_view;
  GtkWindow* m_parent;
  std::string m_studio_url;
  Hooks m_hooks;
  // The document on screen, which raises the dialogs; the view's own address already names a load under way.
  std::string m_document;
  WebKitScriptDialog* m_page_dialog = nullptr;  // referenced while it waits for the user
  shell::ScriptDialogKind m_kind = shell::ScriptDialogKind::Alert;
  GtkWindow* m_dialog = nullptr;  // the window's dialog while it is up
  GtkWidget* m_entry = nullptr;   // a prompt's text field
  GtkWidget* m_stop = nullptr;    // the check box that stops the page's dialogs, when offered
  shell::DialogStreak m_streak{std::chrono::steady_clock::now};
};

}  // namespace orvanto::gtk
