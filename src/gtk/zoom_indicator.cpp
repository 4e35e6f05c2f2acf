#include "gtk/zoom_indicator.h"

#include <string>

#include "gtk/signals.h"
#include "shell/zoom_input.h"

namespace orvanto::gtk {

ZoomIndicator::~ZoomIndicator() {
  if (m_hide_source != 0) g_source_remove(m_hide_source);
}

void ZoomIndicator::show(double level) {
  if (m_frame == nullptr) {
    m_label = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_show(GTK_WIDGET(m_label));
    // The theme's look for a note over content, as a text view's overlay status uses.
    m_frame = gtk_frame_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_frame), "app-notification");
    gtk_container_add(GTK_CONTAINER(m_frame), GTK_WIDGET(m_label));
    gtk_widget_set_halign(m_frame, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_frame, GTK_ALIGN_START);
    gtk_widget_set_no_show_all(m_frame, TRUE);  // shown and hidden only here
    m_area.add_over_page(m_frame);
  }
  gtk_label_set_text(m_label, shell::zoom_label(level).c_str());
  gtk_widget_show(m_frame);
  if (m_hide_source != 0) g_source_remove(m_hide_source);
  m_hide_source = g_timeout_add(SHOWN_MS, guarded<&ZoomIndicator::on_hide>, this);
}

gboolean ZoomIndicator::on_hide(gpointer data) {
  auto* self = static_cast<ZoomIndicator*>(data);
  self->m_hide_source = 0;
  gtk_widget_hide(self->m_frame);
  return G_SOURCE_REMOVE;
}

}  // namespace orvanto::gtk
