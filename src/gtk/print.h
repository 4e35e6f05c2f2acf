#pragma once

#include "gtk/engine.h"

namespace orvanto::gtk {

// Prints the page of `view` through the toolkit's print dialog, modal over `window`, as the engine does for the
// page's window.print(); the printing holds the operation until it has finished.
void print_page(WebKitWebView* view, GtkWindow* window);

}  // namespace orvanto::gtk
