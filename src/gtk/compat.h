#pragma once

// The few spellings that differ between GTK 3 with the engine's 4.1 API and GTK 4 with its 6.0 API, as small
// static helpers, so that each behaviour of the glue is written once. A helper branches on
// `GTK_CHECK_VERSION(4, 0, 0)` (or on a later GTK 4 where a call needs it); the glue calls the helper and never
// branches itself for these.
#include "gtk/engine.h"

namespace orvanto::gtk::compat {

// --- Widgets ---------------------------------------------------------------------------------------------------

// Appends `child` to a box (GTK 3: packed at the start, neither expanding nor filling).
inline void box_append(GtkBox* box, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_box_append(box, child);
#else
  gtk_box_pack_start(box, child, FALSE, FALSE, 0);
#endif
}

// (more widget helpers go here)

// --- The window and input --------------------------------------------------------------------------------------

// (window and input helpers go here)

// --- The engine ------------------------------------------------------------------------------------------------

// (engine helpers go here)

}  // namespace orvanto::gtk::compat
