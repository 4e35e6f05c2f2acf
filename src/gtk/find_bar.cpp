#include "gtk/find_bar.h"

#include "gtk/signals.h"

#include <string>

#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/page_keys.h"
#include "shell/texts.h"

namespace orvanto::gtk {

namespace {

constexpr guint32 FIND_OPTIONS = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, std::string_view tip, GCallback clicked, gpointer data) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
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
  gtk_container_set_border_width(GTK_CONTAINER(m_bar), 4);
  m_entry = GTK_ENTRY(gtk_search_entry_new());
  gtk_entry_set_placeholder_text(m_entry, std::string(shell::texts::FIND_PLACEHOLDER).c_str());
  gtk_entry_set_width_chars(m_entry, 28);
  m_count_label = GTK_LABEL(gtk_label_new(nullptr));
  gtk_widget_set_margin_start(GTK_WIDGET(m_count_label), 6);
  gtk_box_pack_start(GTK_BOX(m_bar), GTK_WIDGET(m_entry), FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(m_bar),
      icon_button("go-up-symbolic", shell::texts::FIND_PREVIOUS,
                  G_CALLBACK(+[](FindBar* self) { no_throw([&] { self->step(shell::FindStep::Previous); }); }), this),
      FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(m_bar),
      icon_button("go-down-symbolic", shell::texts::FIND_NEXT,
                  G_CALLBACK(+[](FindBar* self) { no_throw([&] { self->step(shell::FindStep::Next); }); }), this),
      FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(m_bar), GTK_WIDGET(m_count_label), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(m_bar),
                   icon_button("window-close-symbolic", shell::texts::FIND_CLOSE,
                               G_CALLBACK(+[](FindBar* self) { no_throw([&] { self->close(); }); }), this),
                   FALSE, FALSE, 0);
  gtk_widget_show_all(m_bar);
  gtk_widget_set_no_show_all(m_bar, TRUE);  // shown and hidden only here
  gtk_widget_hide(m_bar);
  // Under the web view, out of the way of the message bars above it.
  gtk_box_pack_end(GTK_BOX(area.widget()), m_bar, FALSE, FALSE, 0);

  g_signal_connect(m_entry, "search-changed", G_CALLBACK(guarded<&FindBar::on_search_changed>), this);
  g_signal_connect(m_entry, "key-press-event", G_CALLBACK(guarded<&FindBar::on_entry_key_press>), this);
  g_signal_connect(m_controller.get(), "found-text", G_CALLBACK(guarded<&FindBar::on_found_text>), this);
  g_signal_connect(m_controller.get(), "failed-to-find-text", G_CALLBACK(guarded<&FindBar::on_failed_to_find_text>),
                   this);
}

FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(m_controller.get(), this);
  for (GList* child = gtk_container_get_children(GTK_CONTAINER(m_bar)); child != nullptr;) {
    g_signal_handlers_disconnect_by_data(child->data, this);
    GList* next = child->next;
    g_list_free_1(child);
    child = next;
  }
}

void FindBar::open() {
  if (!gtk_widget_get_visible(m_bar)) {
    gtk_widget_show(m_bar);
    // Closing took the highlights away, and the page may have changed since: the text left in the entry is
    // searched again.
    const char* text = gtk_entry_get_text(m_entry);
    if (text[0] != '\0') {
      m_pending = shell::FindStep::First;
      webkit_find_controller_search(m_controller.get(), text, FIND_OPTIONS, shell::MAX_FIND_MATCHES);
    }
  }
  gtk_widget_grab_focus(GTK_WIDGET(m_entry));  // selects the text, so that typing replaces it
}

void FindBar::close() {
  if (!gtk_widget_get_visible(m_bar)) return;
  webkit_find_controller_search_finish(m_controller.get());
  gtk_widget_hide(m_bar);
  gtk_widget_grab_focus(GTK_WIDGET(m_view.get()));
}

void FindBar::step(shell::FindStep step) {
  if (!gtk_widget_get_visible(m_bar)) {
    open();  // which searches the entry's text from the start
    return;
  }
  const char* text = gtk_entry_get_text(m_entry);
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
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (text[0] == '\0') {
    webkit_find_controller_search_finish(self->m_controller.get());
    self->m_count.cleared();
    self->show_count();
    return;
  }
  self->m_pending = shell::FindStep::First;
  webkit_find_controller_search(self->m_controller.get(), text, FIND_OPTIONS, shell::MAX_FIND_MATCHES);
}

gboolean FindBar::on_entry_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  // When something throws, the key is used up.
  return no_throw(TRUE, [&]() -> gboolean {
    const auto action = shell::page_key_action(unwrap_key(*event), shell::KeyTarget::FindEntry);
    switch (action) {
      case shell::PageKeyAction::Unbound:
        return FALSE;  // the entry's own: typing, its cursor, its clipboard
      case shell::PageKeyAction::Find:
        self->open();
        break;
      case shell::PageKeyAction::FindNext:
        self->step(shell::FindStep::Next);
        break;
      case shell::PageKeyAction::FindPrevious:
        self->step(shell::FindStep::Previous);
        break;
      case shell::PageKeyAction::CloseFind:
        self->close();
        break;
      case shell::PageKeyAction::Undo:
      case shell::PageKeyAction::Redo:
      case shell::PageKeyAction::Print:
      case shell::PageKeyAction::Back:
      case shell::PageKeyAction::Forward:
      case shell::PageKeyAction::Home:
        self->m_handler(action);
        break;
    }
    return TRUE;
  });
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
