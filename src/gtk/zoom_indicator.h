#pragma once

#include <gtk/gtk.h>

#include "gtk/gobject_ptr.h"
#include "gtk/message_bar.h"

// A small label over the top of the page that shows the zoom level while it changes ("110 %"), and goes by itself
// a moment after the last change. Nothing of it runs between changes.
namespace orvanto::gtk {

class ZoomIndicator {
 public:
  // How long the level stays on screen after its last change.
  static constexpr guint SHOWN_MS = 1500;

  // The label is made when first shown and lies in `area`'s overlay over the page.
  explicit ZoomIndicator(MessageArea& area) : m_area(area) {}
  ~ZoomIndicator();
  ZoomIndicator(const ZoomIndicator&) = delete;
  ZoomIndicator& operator=(const ZoomIndicator&) = delete;

  // Shows `level` (1.0 is 100 %) and starts the one timer that hides it, replacing the last change's.
  void show(double level);

 private:
  static gboolean on_hide(gpointer self);

  MessageArea& m_area;
  GtkWidget* m_frame = nullptr;  // in the area's overlay, once made
  GtkLabel* m_label = nullptr;
  guint m_hide_source = 0;
};

}  // namespace orvanto::gtk
