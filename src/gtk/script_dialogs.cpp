#include "gtk/script_dialogs.h"

#include <string>
#include <string_view>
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

// Makes `dialog` wide enough that a window manager's title bar can show `title` whole beside its buttons: a short
// message makes a narrow dialog, whose title a window manager cuts in the middle.
void fit_title(GtkWidget* dialog, std::string_view title) {
  // The room that a title bar's icon and buttons take beside the title, in logical pixels.
  constexpr int TITLE_BAR_BUTTONS = 160;
  g_autoptr(PangoLayout) layout = gtk_widget_create_pango_layout(dialog, nullptr);
  g_autoptr(PangoAttrList) attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  pango_layout_set_attributes(layout, attributes);
  pango_layout_set_text(layout, title.data(), static_cast<int>(title.size()));
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  gtk_widget_set_size_request(dialog, width + TITLE_BAR_BUTTONS, -1);
}

}  // namespace

ScriptDialogs::ScriptDialogs(WebKitWebView* view, GtkWindow* parent, std::string studio_url, Hooks hooks)
    : m_view(hold(view)), m_parent(parent), m_studio_url(std::move(studio_url)), m_hooks(std::move(hooks)) {}

ScriptDialogs::~ScriptDialogs() {
  finish(shell::DialogAnswer::No, false);
}

void ScriptDialogs::document_committed(std::string address) {
  m_document = std::move(address);
  m_streak.page_changed();
}

void ScriptDialogs::script_dialog(WebKitScriptDialog* dialog) {
  const shell::ScriptDialogKind kind = kind_of(dialog);
  // What throws here leaves the page the dismissed answer below.
  const bool shown = no_throw(false, [&] {
    // One page process asks one thing at a time; a dialog of a page that went before is dismissed.
    finish(shell::DialogAnswer::Gone, true);
    const shell::DialogTurn turn = m_streak.opening(kind);
    const char* message = webkit_script_dialog_get_message(dialog);
    const shell::ScriptDialogSource source{.page_url = m_document,
                                           .studio_url = m_studio_url,
                                           .others = m_hooks.others ? m_hooks.others() : shell::OtherFrames::Present,
                                           .leaving = m_hooks.leaving ? m_hooks.leaving() : shell::Leaving::Page,
                                           .turn = turn};
    auto look = shell::decide_script_dialog(kind, message != nullptr ? message : "", source);
    if (!look) {
      if (turn != shell::DialogTurn::AnswerAtOnce) m_streak.closed(shell::DialogStreak::Stop::No);
      return false;
    }
    show(dialog, kind, *look);
    return true;
  });
  // Not shown: closed as dismissed when the engine's signal returns, and a leave-page question lets the page go.
  if (!shown) answer_page(dialog, kind, kind == shell::ScriptDialogKind::LeavePage, nullptr);
}

void ScriptDialogs::show(WebKitScriptDialog* dialog, shell::ScriptDialogKind kind,
                         const shell::ScriptDialogLook& look) {
  const bool question = kind != shell::ScriptDialogKind::Alert;
  // Who speaks is the dialog's first line as well as its title: some window managers cut a title that is wider
  // than a small dialog, and some show a message dialog without any.
  GtkWidget* widget = gtk_message_dialog_new(
      m_parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", std::string(look.title).c_str());
  auto* box = GTK_MESSAGE_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), std::string(look.title).c_str());
  gtk_message_dialog_format_secondary_text(box, "%s", look.question.c_str());
  GtkContainer* message_area = GTK_CONTAINER(gtk_message_dialog_get_message_area(box));
  if (!look.note.empty()) {
    GtkWidget* note = gtk_label_new(std::string(look.note).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(note), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(note), 50);
    gtk_label_set_xalign(GTK_LABEL(note), 0.0F);
    gtk_container_add(message_area, note);
  }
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
    gtk_container_add(message_area, GTK_WIDGET(m_entry));
  }
  m_stop = nullptr;
  if (!look.stop.empty()) {
    m_stop = GTK_TOGGLE_BUTTON(gtk_check_button_new_with_label(std::string(look.stop).c_str()));
    gtk_container_add(message_area, GTK_WIDGET(m_stop));
  }
  fit_title(widget, look.title);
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
  // Esc and the dialog's own close button answer no, as the cancel button does. The offer to stop the page's
  // dialogs holds whichever way the dialog was answered.
  const bool stop = self->m_stop != nullptr && gtk_toggle_button_get_active(self->m_stop);
  self->finish(response == GTK_RESPONSE_ACCEPT ? shell::DialogAnswer::Yes : shell::DialogAnswer::No, true,
               stop ? shell::DialogStreak::Stop::Yes : shell::DialogStreak::Stop::No);
}

void ScriptDialogs::process_ended() {
  finish(shell::DialogAnswer::Gone, true);  // nobody is left to answer
  m_streak.page_changed();
}

void ScriptDialogs::finish(shell::DialogAnswer answer, bool tell, shell::DialogStreak::Stop stop) {
  if (m_page_dialog == nullptr) return;
  m_stop = nullptr;
  m_streak.closed(stop);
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
