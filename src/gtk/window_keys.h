#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/window_keys.h"

// Binds the window's keys (shell/window_keys.h) as the window's shortcuts: GTK tries them before the focused web
// view sees a key press, so they work wherever the page has focus, and every other key reaches the page untouched.
namespace orvanto::gtk {

// Binds the window's keys on `window`; `handler` runs on the main thread for each press.
void install_window_keys(GtkWindow* window, shell::InspectorKey inspector,
                         std::function<void(shell::WindowKeyAction)> handler);

}  // namespace orvanto::gtk
