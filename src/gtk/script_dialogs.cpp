#include "gtk/script_dialogs.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/no_throw.h"
#include "gtk/compat.h"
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
  // A window of our own on both toolkits (GTK 4's message dialog is on its way out, and its successor holds no
  // entry or check box), laid out as the toolkit's message dialog: who speaks in bold, the question under it, then
  // the note, the prompt's field and the offer to stop, and the buttons at the bottom right.
  const std::string title(look.title);
  GtkWindow* window = compat::new_dialog_window(m_parent, title.c_str());
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(content, 18);
  gtk_widget_set_margin_bottom(content, 12);
  gtk_widget_set_margin_start(content, 18);
  gtk_widget_set_margin_end(content, 18);
  // Who speaks is the dialog's first line as well as its title: some window managers cut a title that is wider
  // than a small dialog, and some show a dialog without any.
  GtkWidget* heading = gtk_label_new(title.c_str());
  g_autoptr(PangoAttrList) bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  pango_attr_list_insert(bold, pango_attr_scale_new(PANGO_SCALE_LARGE));
  gtk_label_set_attributes(GTK_LABEL(heading), bold);
  // The question centred under the heading, as the toolkit's message dialog sets it; a note reads from the left.
  auto add_text = [&](const std::string& text, GtkJustification justify) {
    GtkWidget* label = gtk_label_new(text.c_str());
    compat::set_label_wrap(GTK_LABEL(label), true);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    gtk_label_set_justify(GTK_LABEL(label), justify);
    if (justify == GTK_JUSTIFY_LEFT) gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    compat::box_append(GTK_BOX(content), label);
  };
  compat::box_append(GTK_BOX(content), heading);
  add_text(look.question, GTK_JUSTIFY_CENTER);
  if (!look.note.empty()) add_text(std::string(look.note), GTK_JUSTIFY_LEFT);
  m_entry = nullptr;
  if (look.entry) {
    m_entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
    compat::set_editable_text(m_entry, text != nullptr ? text : "");
    gtk_entry_set_activates_default(GTK_ENTRY(m_entry), TRUE);
    compat::box_append(GTK_BOX(content), m_entry);
  }
  m_stop = nullptr;
  if (!look.stop.empty()) {
    m_stop = gtk_check_button_new_with_label(std::string(look.stop).c_str());
    compat::box_append(GTK_BOX(content), m_stop);
  }
  // The buttons after the fields, so that the keyboard reaches them last; cancel before accept.
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_margin_top(buttons, 6);
  GtkWidget* cancel = nullptr;
  if (!look.cancel.empty()) {
    cancel = gtk_button_new_with_label(std::string(look.cancel).c_str());
    g_signal_connect(cancel, "clicked", G_CALLBACK(guarded<&ScriptDialogs::on_cancel>), this);
    compat::box_append(GTK_BOX(buttons), cancel);
  }
  GtkWidget* accept = gtk_button_new_with_label(std::string(look.accept).c_str());
  g_signal_connect(accept, "clicked", G_CALLBACK(guarded<&ScriptDialogs::on_accept>), this);
  compat::box_append(GTK_BOX(buttons), accept);
  compat::box_append(GTK_BOX(content), buttons);
  compat::set_child(GTK_WIDGET(window), content);
  GtkWidget* preferred = look.accept_by_default || cancel == nullptr ? accept : cancel;
  compat::set_default_button(window, preferred);
  compat::connect_dismiss(window, guarded<&ScriptDialogs::on_dismiss>, this);
  fit_title(GTK_WIDGET(window), look.title);
  m_page_dialog = webkit_script_dialog_ref(dialog);
  m_kind = kind;
  m_dialog = window;
  compat::show_window(window);
  gtk_widget_grab_focus(m_entry != nullptr ? m_entry : preferred);
  gtk_window_present(window);
  if (m_hooks.opened) m_hooks.opened(kind);
}

void ScriptDialogs::on_accept(GtkButton*, gpointer self) {
  static_cast<ScriptDialogs*>(self)->answered(shell::DialogAnswer::Yes);
}

void ScriptDialogs::on_cancel(GtkButton*, gpointer self) {
  static_cast<ScriptDialogs*>(self)->answered(shell::DialogAnswer::No);
}

void ScriptDialogs::on_dismiss(GtkWindow*, gpointer self) {
  static_cast<ScriptDialogs*>(self)->answered(shell::DialogAnswer::No);
}

void ScriptDialogs::answered(shell::DialogAnswer answer) {
  // The offer to stop the page's dialogs holds whichever way the dialog was answered.
  const bool stop = m_stop != nullptr && compat::check_button_active(m_stop);
  finish(answer, true, stop ? shell::DialogStreak::Stop::Yes : shell::DialogStreak::Stop::No);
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
  GtkWindow* window = std::exchange(m_dialog, nullptr);
  GtkWidget* entry = std::exchange(m_entry, nullptr);
  answer_page(page_dialog, m_kind, answer == shell::DialogAnswer::Yes,
              entry != nullptr ? compat::editable_text(entry) : nullptr);
  webkit_script_dialog_close(page_dialog);
  webkit_script_dialog_unref(page_dialog);
  compat::destroy_window(window);  // its buttons' and keys' handlers go with it
  if (tell && m_hooks.closed) m_hooks.closed(m_kind, answer);
}

}  // namespace orvanto::gtk
