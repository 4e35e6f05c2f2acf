/*
 * Builds the zoom label the first time it is shown. Each show then sets the text, makes the label
 * visible and restarts the single hide timer.
 */
#include "gtk/zoom_indicator.h"

#include <string>

#include "gtk/compat.h"
#include "gtk/signals.h"
#include "shell/zoom_input.h"

namespace orvanto::gtk {

ZoomIndicator::~ZoomIndicator() {
  // A pending hide timer is removed so that it cannot fire on an indicator that has ended.
  if (m_hide_source != 0) g_source_remove(m_hide_source);
}

void ZoomIndicator::show(double level) {
  if (m_frame == nullptr) {
    m_label = GTK_LABEL(gtk_label_new(nullptr));
    // The theme's look for a note over content, as a text view's overlay status uses.
    m_frame = gtk_frame_new(nullptr);
    compat::add_css_class(m_frame, "app-notification");
    compat::set_child(m_frame, GTK_WIDGET(m_label));
    gtk_widget_set_halign(m_frame, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_frame, GTK_ALIGN_START);
    compat::hide_until_shown(m_frame);  // shown and hidden only here
    m_area.add_over_page(m_frame);
  }
  gtk_label_set_text(m_label, shell::zoom_label(level).c_str());
  gtk_widget_set_visible(m_frame, TRUE);
  if (m_hide_source != 0) g_source_remove(m_hide_source);
  m_hide_source = g_timeout_add(SHOWN_MS, guarded<&ZoomIndicator::on_hide>, this);
}

gboolean ZoomIndicator::on_hide(gpointer data) {
  auto* self = static_cast<ZoomIndicator*>(data);
  // Cleared first, so that the destructor and the next show do not remove a source that has
  // already ended.
  self->m_hide_source = 0;
  gtk_widget_set_visible(self->m_frame, FALSE);
  return G_SOURCE_REMOVE;
}

}  // namespace orvanto::gtk
