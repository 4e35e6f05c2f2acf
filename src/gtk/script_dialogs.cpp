#include "gtk/script_dialogs.h"

#include <utility>

#include "shell/texts.h"

namespace orvanto::gtk {

namespace {

shell::ScriptDialogKind kind_of(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return shell::ScriptDialogKind::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return shell::ScriptDialogKind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return shell::ScriptDialogKind::Prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return shell::ScriptDialogKind::LeavePage;
  }
  return shell::ScriptDialogKind::Alert;
}

// Tells the page its dialog's answer: yes confirms (a leave-page question lets the page go), a prompt gets `text`.
// A prompt that is not answered with yes returns null to the page, as a cancelled one does.
void answer_page(WebKitScriptDialog* dialog, shell::ScriptDialogKind kind, bool yes, const char* text) {
  switch (kind) {
    case shell::ScriptDialogKind::Confirm:
    case shell::ScriptDialogKind::LeavePage:
      webkit_script_dialog_confirm_set_confirmed(dialog, yes ? TRUE : FALSE);
      break;
    case shell::ScriptDialogKind::Prompt:
      if (yes) webkit_script_dialog_prompt_set_text(dialog, text != nullptr ? text : "");
      break;
    case shell::ScriptDialogKind::Alert:
      break;
  }
}

}  // namespace

ScriptDialogs::ScriptDialogs(WebKitWebView* view, GtkWindow* parent, std::string studio_url, Hooks hooks)
    : m_view(hold(view)), m_parent(parent), m_studio_url(std::move(studio_url)), m_hooks(std::move(hooks)) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
}

ScriptDialogs::~ScriptDialogs() {
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
  finish(shell::DialogAnswer::No, false);
}

void ScriptDialogs::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<ScriptDialogs*>(data);
  try {
    const char* uri = webkit_web_view_get_uri(view);
    self->m_document = uri != nullptr ? uri : "";
  } catch (...) {
    // No exception crosses a GLib frame.
  }
}

gboolean ScriptDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<ScriptDialogs*>(data);
  const shell::ScriptDialogKind kind = kind_of(dialog);
  try {
    // One page process asks one thing at a time; a dialog of a page that went before is dismissed.
    self->finish(shell::DialogAnswer::Gone, true);
    const char* message = webkit_script_dialog_get_message(dialog);
    const shell::Leaving leaving = self->m_hooks.leaving ? self->m_hooks.leaving() : shell::Leaving::Page;
    auto look = shell::decide_script_dialog(kind, message != nullptr ? message : "", self->m_document,
                                            self->m_studio_url, leaving);
    if (look) {
      self->show(dialog, kind, *look);
      return TRUE;
    }
  } catch (...) {
    // No exception crosses a GLib frame; the page gets the dismissed answer below.
  }
  // Not shown: closed as dismissed when this handler returns, and a leave-page question lets the page go.
  answer_page(dialog, kind, kind == shell::ScriptDialogKind::LeavePage, nullptr);
  return TRUE;
}

void ScriptDialogs::show(WebKitScriptDialog* dialog, shell::ScriptDialogKind kind,
                         const shell::ScriptDialogLook& look) {
  const bool question = kind != shell::ScriptDialogKind::Alert;
  GtkWidget* widget = gtk_message_dialog_new(
      m_parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", look.question.c_str());
  auto* box = GTK_MESSAGE_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), shell::texts::DIALOG_TITLE.data());
  if (!look.note.empty()) gtk_message_dialog_format_secondary_text(box, "%s", look.note.data());
  GtkWidget* cancel = nullptr;
  if (!look.cancel.empty()) cancel = gtk_dialog_add_button(GTK_DIALOG(widget), look.cancel.data(), GTK_RESPONSE_CANCEL);
  GtkWidget* accept = gtk_dialog_add_button(GTK_DIALOG(widget), look.accept.data(), GTK_RESPONSE_ACCEPT);
  GtkWidget* preferred = look.accept_by_default || cancel == nullptr ? accept : cancel;
  gtk_dialog_set_default_response(GTK_DIALOG(widget), preferred == accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  m_entry = nullptr;
  if (look.entry) {
    m_entry = GTK_ENTRY(gtk_entry_new());
    const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(m_entry, text != nullptr ? text : "");
    gtk_entry_set_activates_default(m_entry, TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(box)), GTK_WIDGET(m_entry));
  }
  m_page_dialog = webkit_script_dialog_ref(dialog);
  m_kind = kind;
  m_dialog = widget;
  g_signal_connect(widget, "response", G_CALLBACK(on_response), this);
  gtk_widget_show_all(widget);
  gtk_widget_grab_focus(m_entry != nullptr ? GTK_WIDGET(m_entry) : preferred);
  gtk_window_present(GTK_WINDOW(widget));
  if (m_hooks.opened) m_hooks.opened();
}

void ScriptDialogs::on_response(GtkDialog*, int response, gpointer data) {
  auto* self = static_cast<ScriptDialogs*>(data);
  try {
    // Esc and the dialog's own close button answer no, as the cancel button does.
    self->finish(response == GTK_RESPONSE_ACCEPT ? shell::DialogAnswer::Yes : shell::DialogAnswer::No, true);
  } catch (...) {
    // No exception crosses a GLib frame.
  }
}

void ScriptDialogs::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<ScriptDialogs*>(data);
  try {
    self->finish(shell::DialogAnswer::Gone, true);  // nobody is left to answer
  } catch (...) {
    // No exception crosses a GLib frame.
  }
}

void ScriptDialogs::finish(shell::DialogAnswer answer, bool tell) {
  if (m_page_dialog == nullptr) return;
  WebKitScriptDialog* page_dialog = std::exchange(m_page_dialog, nullptr);
  GtkWidget* widget = std::exchange(m_dialog, nullptr);
  GtkEntry* entry = std::exchange(m_entry, nullptr);
  answer_page(page_dialog, m_kind, answer == shell::DialogAnswer::Yes,
              entry != nullptr ? gtk_entry_get_text(entry) : nullptr);
  webkit_script_dialog_close(page_dialog);
  webkit_script_dialog_unref(page_dialog);
  g_signal_handlers_disconnect_by_data(widget, this);
  gtk_widget_destroy(widget);
  if (tell && m_hooks.closed) m_hooks.closed(m_kind, answer);
}

}  // namespace orvanto::gtk
