#include "gtk/find_bar.h"

#include "gtk/compat.h"
#include "gtk/signals.h"

#include <string>

#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/page_keys.h"  // unwrap_key
#include "shell/texts.h"

namespace orvanto::gtk {

namespace {

constexpr guint32 FIND_OPTIONS = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, std::string_view tip, GCallback clicked, gpointer data) {
  GtkWidget* button = compat::icon_button(icon);
  gtk_widget_set_tooltip_text(button, std::string(tip).c_str());
  g_signal_connect_swapped(button, "clicked", clicked, data);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, MessageArea& area, FindReport report,
                 std::function<void(shell::PageKeyAction)> handler)
    : m_view(hold(view)),
      m_controller(hold(webkit_web_view_get_find_controller(view))),
      m_handler(std::move(handler)),
      m_report(report),
      m_bar(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6)) {
  for (auto* margin : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end, &gtk_widget_set_margin_top,
                       &gtk_widget_set_margin_bottom})
    margin(m_bar, 4);
  m_entry = gtk_search_entry_new();
  compat::set_placeholder_text(m_entry, std::string(shell::texts::FIND_PLACEHOLDER).c_str());
  compat::set_editable_width_chars(m_entry, 28);
  m_count_label = GTK_LABEL(gtk_label_new(nullptr));
  gtk_widget_set_margin_start(GTK_WIDGET(m_count_label), 6);
  GtkBox* bar = GTK_BOX(m_bar);
  compat::box_append(bar, m_entry);
  compat::box_append(
      bar,
      icon_button("go-up-symbolic", shell::texts::FIND_PREVIOUS,
                  G_CALLBACK(+[](FindBar* self) { no_throw([&] { self->step(shell::FindStep::Previous); }); }), this));
  compat::box_append(
      bar, icon_button("go-down-symbolic", shell::texts::FIND_NEXT,
                       G_CALLBACK(+[](FindBar* self) { no_throw([&] { self->step(shell::FindStep::Next); }); }), this));
  compat::box_append(bar, GTK_WIDGET(m_count_label));
  compat::box_append_end(bar, icon_button("window-close-symbolic", shell::texts::FIND_CLOSE,
                                          G_CALLBACK(+[](FindBar* self) { no_throw([&] { self->close(); }); }), this));
  compat::hide_until_shown(m_bar);  // shown and hidden only here
  // Under the web view, out of the way of the message bars above it.
  compat::box_append(GTK_BOX(area.widget()), m_bar);

  // Before the entry's own handling: it would take Esc and Enter itself.
  m_entry_keys = toolkit::watch_key_presses(m_entry, toolkit::KeyPhase::BeforeWidget,
                                            [this](const toolkit::Keystroke& key) { return on_entry_key(key); });
  g_signal_connect(m_entry, "search-changed", G_CALLBACK(guarded<&FindBar::on_search_changed>), this);
  g_signal_connect(m_controller.get(), "found-text", G_CALLBACK(guarded<&FindBar::on_found_text>), this);
  g_signal_connect(m_controller.get(), "failed-to-find-text", G_CALLBACK(guarded<&FindBar::on_failed_to_find_text>),
                   this);
}

FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(m_controller.get(), this);
  m_entry_keys.reset();
  compat::for_each_child(m_bar, [this](GtkWidget* child) { g_signal_handlers_disconnect_by_data(child, this); });
}

void FindBar::open() {
  if (!gtk_widget_get_visible(m_bar)) {
    gtk_widget_set_visible(m_bar, TRUE);
    // Closing took the highlights away, and the page may have changed since: the text left in the entry is
    // searched again.
    const char* text = compat::editable_text(m_entry);
    if (text[0] != '\0') {
      m_pending = shell::FindStep::First;
      webkit_find_controller_search(m_controller.get(), text, FIND_OPTIONS, shell::MAX_FIND_MATCHES);
    }
  }
  gtk_widget_grab_focus(m_entry);
  // The text selected, so that typing replaces it (GTK 4's search entry keeps the cursor where it was).
  gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
}

void FindBar::close() {
  if (!gtk_widget_get_visible(m_bar)) return;
  webkit_find_controller_search_finish(m_controller.get());
  gtk_widget_set_visible(m_bar, FALSE);
  gtk_widget_grab_focus(GTK_WIDGET(m_view.get()));
}

void FindBar::step(shell::FindStep step) {
  if (!gtk_widget_get_visible(m_bar)) {
    open();  // which searches the entry's text from the start
    return;
  }
  const char* text = compat::editable_text(m_entry);
  if (text[0] == '\0') return;
  // The controller steps through the text it searched last; the bar's text is the same, or a search is on its way.
  // After nothing found, the page may hold the text by now: a step searches anew.
  const char* searched = webkit_find_controller_get_search_text(m_controller.get());
  if (searched == nullptr || g_strcmp0(searched, text) != 0 || !m_count.has_matches()) {
    m_pending = shell::FindStep::First;
    webkit_find_controller_search(m_controller.get(), text, FIND_OPTIONS, shell::MAX_FIND_MATCHES);
    return;
  }
  m_pending = step;
  if (step == shell::FindStep::Previous) {
    webkit_find_controller_search_previous(m_controller.get());
  } else {
    webkit_find_controller_search_next(m_controller.get());
  }
}

void FindBar::show_count() {
  const std::string text = m_count.text();
  gtk_label_set_text(m_count_label, text.c_str());
  if (m_report == FindReport::StandardError && !text.empty()) log_line(std::string(shell::texts::LOG_FIND) + text);
}

void FindBar::on_search_changed(GtkSearchEntry* entry, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  const char* text = compat::editable_text(GTK_WIDGET(entry));
  if (text[0] == '\0') {
    webkit_find_controller_search_finish(self->m_controller.get());
    self->m_count.cleared();
    self->show_count();
    return;
  }
  self->m_pending = shell::FindStep::First;
  webkit_find_controller_search(self->m_controller.get(), text, FIND_OPTIONS, shell::MAX_FIND_MATCHES);
}

bool FindBar::on_entry_key(const toolkit::Keystroke& key) {
  // When something throws, the key is used up.
  return no_throw(true, [&] { return entry_key(unwrap_key(key)); });
}

bool FindBar::entry_key(const shell::PressedKey& key) {
  const auto action = shell::page_key_action(key, shell::KeyTarget::FindEntry);
  switch (action) {
    case shell::PageKeyAction::Unbound:
      return false;  // the entry's own: typing, its cursor, its clipboard
    case shell::PageKeyAction::Find:
      open();
      break;
    case shell::PageKeyAction::FindNext:
      step(shell::FindStep::Next);
      break;
    case shell::PageKeyAction::FindPrevious:
      step(shell::FindStep::Previous);
      break;
    case shell::PageKeyAction::CloseFind:
      close();
      break;
    case shell::PageKeyAction::Undo:
    case shell::PageKeyAction::Redo:
    case shell::PageKeyAction::Print:
    case shell::PageKeyAction::Back:
    case shell::PageKeyAction::Forward:
    case shell::PageKeyAction::Home:
      m_handler(action);
      break;
  }
  return true;
}

void FindBar::on_found_text(WebKitFindController*, guint count, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  self->m_count.found(self->m_pending, count);
  self->show_count();
}

void FindBar::on_failed_to_find_text(WebKitFindController*, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  self->m_count.not_found();
  self->show_count();
}

}  // namespace orvanto::gtk
