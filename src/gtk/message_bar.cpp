#include "gtk/message_bar.h"

#include <string>

namespace orvanto::gtk {

MessageArea::MessageArea(GtkWidget* view) : m_box(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))) {
  gtk_box_pack_start(m_box, view, TRUE, TRUE, 0);
}

MessageBar::MessageBar(MessageArea& area, BarClose close, OnResponse on_response)
    : m_area(area), m_close(close), m_on_response(std::move(on_response)) {}

MessageBar::~MessageBar() {
  if (m_bar != nullptr) g_signal_handlers_disconnect_by_data(m_bar, this);
}

void MessageBar::make() {
  m_bar = GTK_INFO_BAR(gtk_info_bar_new());
  gtk_info_bar_set_show_close_button(m_bar, m_close == BarClose::Offered ? TRUE : FALSE);
  m_text = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_line_wrap(m_text, TRUE);
  gtk_widget_show(GTK_WIDGET(m_text));
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(m_bar)), GTK_WIDGET(m_text));
  m_button = gtk_info_bar_add_button(m_bar, "", GTK_RESPONSE_ACCEPT);
  gtk_widget_set_no_show_all(GTK_WIDGET(m_bar), TRUE);  // shown and hidden only here
  gtk_box_pack_start(m_area.m_box, GTK_WIDGET(m_bar), FALSE, FALSE, 0);
  gtk_box_reorder_child(m_area.m_box, GTK_WIDGET(m_bar), 0);  // above the web view
  g_signal_connect(m_bar, "response", G_CALLBACK(on_response), this);
}

void MessageBar::show(GtkMessageType type, std::string_view text, std::optional<std::string_view> button) {
  if (m_bar == nullptr) make();
  gtk_info_bar_set_message_type(m_bar, type);
  gtk_label_set_text(m_text, std::string(text).c_str());
  if (button) gtk_button_set_label(GTK_BUTTON(m_button), std::string(*button).c_str());
  gtk_widget_set_visible(m_button, button.has_value());
  gtk_widget_show(GTK_WIDGET(m_bar));
}

void MessageBar::hide() {
  if (m_bar != nullptr) gtk_widget_hide(GTK_WIDGET(m_bar));
}

void MessageBar::on_response(GtkInfoBar*, int response, gpointer self) {
  auto* bar = static_cast<MessageBar*>(self);
  try {
    bar->m_on_response(response == GTK_RESPONSE_ACCEPT ? BarResponse::Button : BarResponse::Closed);
  } catch (...) {
    // No exception crosses a GLib frame.
  }
}

}  // namespace orvanto::gtk
