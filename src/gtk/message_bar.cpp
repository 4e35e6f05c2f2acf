#include "gtk/message_bar.h"

#include "gtk/signals.h"

#include <string>

#include "base/no_throw.h"

namespace orvanto::gtk {

MessageArea::MessageArea(GtkWidget* view)
    : m_box(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))), m_overlay(GTK_OVERLAY(gtk_overlay_new())) {
  gtk_container_add(GTK_CONTAINER(m_overlay), view);
  gtk_box_pack_start(m_box, GTK_WIDGET(m_overlay), TRUE, TRUE, 0);
}

void MessageArea::add_over_page(GtkWidget* widget) {
  gtk_overlay_add_overlay(m_overlay, widget);
}

MessageBar::MessageBar(MessageArea& area, BarPlace place, BarClose close, OnResponse on_response)
    : m_area(area), m_place(place), m_close(close), m_on_response(std::move(on_response)) {}

MessageBar::~MessageBar() {
  if (m_bar != nullptr) g_signal_handlers_disconnect_by_data(m_bar, this);
}

void MessageBar::make() {
  m_bar = GTK_INFO_BAR(gtk_info_bar_new());
  gtk_info_bar_set_show_close_button(m_bar, m_close == BarClose::Offered ? TRUE : FALSE);
  m_text = GTK_LABEL(gtk_label_new(nullptr));
  // An overlay gives its bar the height for no particular width, which a wrapping label would make tall.
  if (m_place == BarPlace::OverPage)
    gtk_label_set_ellipsize(m_text, PANGO_ELLIPSIZE_MIDDLE);
  else
    gtk_label_set_line_wrap(m_text, TRUE);
  gtk_label_set_xalign(m_text, 0);
  gtk_widget_show(GTK_WIDGET(m_text));
  // The text, and the progress line under it once it is asked for.
  m_column = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_valign(GTK_WIDGET(m_column), GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(GTK_WIDGET(m_column), TRUE);
  gtk_box_pack_start(m_column, GTK_WIDGET(m_text), FALSE, FALSE, 0);
  gtk_widget_show(GTK_WIDGET(m_column));
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(m_bar)), GTK_WIDGET(m_column));
  m_button = gtk_info_bar_add_button(m_bar, "", GTK_RESPONSE_ACCEPT);
  m_second_button = gtk_info_bar_add_button(m_bar, "", GTK_RESPONSE_APPLY);
  gtk_widget_set_no_show_all(GTK_WIDGET(m_bar), TRUE);  // shown and hidden only here
  if (m_place == BarPlace::OverPage) {
    gtk_widget_set_valign(GTK_WIDGET(m_bar), GTK_ALIGN_END);
    gtk_widget_set_halign(GTK_WIDGET(m_bar), GTK_ALIGN_FILL);
    gtk_overlay_add_overlay(m_area.m_overlay, GTK_WIDGET(m_bar));
  } else {
    gtk_box_pack_start(m_area.m_box, GTK_WIDGET(m_bar), FALSE, FALSE, 0);
    gtk_box_reorder_child(m_area.m_box, GTK_WIDGET(m_bar), 0);  // above the web view
  }
  g_signal_connect(m_bar, "response", G_CALLBACK(guarded<&MessageBar::on_response>), this);
}

void MessageBar::show(GtkMessageType type, std::string_view text, std::optional<std::string_view> button,
                      std::optional<std::string_view> second_button) {
  if (m_bar == nullptr) make();
  gtk_info_bar_set_message_type(m_bar, type);
  gtk_label_set_text(m_text, std::string(text).c_str());
  if (button) gtk_button_set_label(GTK_BUTTON(m_button), std::string(*button).c_str());
  gtk_widget_set_visible(m_button, button.has_value());
  if (second_button) gtk_button_set_label(GTK_BUTTON(m_second_button), std::string(*second_button).c_str());
  gtk_widget_set_visible(m_second_button, second_button.has_value());
  if (m_progress != nullptr) gtk_widget_hide(GTK_WIDGET(m_progress));
  gtk_widget_show(GTK_WIDGET(m_bar));
}

void MessageBar::show_progress(std::string_view text, std::optional<double> fraction) {
  if (m_bar == nullptr) return;  // nothing shown to add it to
  if (m_progress == nullptr) {
    m_progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_progress_bar_set_pulse_step(m_progress, 0.1);
    gtk_box_pack_start(m_column, GTK_WIDGET(m_progress), FALSE, FALSE, 0);
  }
  gtk_label_set_text(m_text, std::string(text).c_str());
  if (fraction)
    gtk_progress_bar_set_fraction(m_progress, *fraction);
  else
    gtk_progress_bar_pulse(m_progress);
  gtk_widget_show(GTK_WIDGET(m_progress));
}

void MessageBar::hide() {
  if (m_bar != nullptr) gtk_widget_hide(GTK_WIDGET(m_bar));
}

void MessageBar::on_response(GtkInfoBar*, int response, gpointer self) {
  auto* bar = static_cast<MessageBar*>(self);
  const BarResponse what = response == GTK_RESPONSE_ACCEPT  ? BarResponse::Button
                           : response == GTK_RESPONSE_APPLY ? BarResponse::SecondButton
                                                            : BarResponse::Closed;
  no_throw([&] { bar->m_on_response(what); });
}

}  // namespace orvanto::gtk
