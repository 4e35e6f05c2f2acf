#include "gtk/script_dialogs.h"

#include <utility>

#include "base/no_throw.h"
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
    : m_view(hold(view)), m_parent(parent), m_studio_url(std::move(studio_url)), m_hooks(std::move(hooks)) {}

ScriptDialogs::~ScriptDialogs() {
  finish(shell::DialogAnswer::No, false);
}

void ScriptDialogs::document_committed(std::string address) {
  m_document = std::move(address);
}

void ScriptDialogs::script_dialog(WebKitScriptDialog* dialog) {
  const shell::ScriptDialogKind kind = kind_of(dialog);
  // What throws here leaves the page the dismissed answer below.
  const bool shown = no_throw(false, [&] {
    // One page process asks one thing at a time; a dialog of a page that went before is dismissed.
    finish(shell::DialogAnswer::Gone, true);
    const char* message = webkit_script_dialog_get_message(dialog);
    const shell::Leaving leaving = m_hooks.leaving ? m_hooks.leaving() : shell::Leaving::Page;
    auto look = shell::decide_script_dialog(kind, message != nullptr ? message : "", m_document, m_studio_url, leaving);
    if (!look) return false;
    show(dialog, kind, *look);
    return true;
  });
  // Not shown: closed as dismissed when the engine's signal returns, and a leave-page question lets the page go.
  if (!shown) answer_page(dialog, kind, kind == shell::ScriptDialogKind::LeavePage, nullptr);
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
  g_signal_connect(widget, "response", G_CALLBACK(guarded<&ScriptDialogs::on_response>), this);
  gtk_widget_show_all(widget);
  gtk_widget_grab_focus(m_entry != nullptr ? GTK_WIDGET(m_entry) : preferred);
  gtk_window_present(GTK_WINDOW(widget));
  if (m_hooks.opened) m_hooks.opened(kind);
}

void ScriptDialogs::on_response(GtkDialog*, int response, gpointer data) {
  auto* self = static_cast<ScriptDialogs*>(data);
  // Esc and the dialog's own close button answer no, as the cancel button does.
  self->finish(response == GTK_RESPONSE_ACCEPT ? shell::DialogAnswer::Yes : shell::DialogAnswer::No, true);
}

void ScriptDialogs::process_ended() {
  finish(shell::DialogAnswer::Gone, true);  // nobody is left to answer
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
