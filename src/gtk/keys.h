#pragma once

#include <gtk/gtk.h>

#include <functional>

// The window's keys, as GTK accelerators: GTK tries them before the focused web view sees a key press, so they
// work wherever the page has focus, and every other key reaches the page untouched.
namespace orvanto::gtk {

enum class KeyAction { Reload, ReloadBypassingCache, ZoomIn, ZoomOut, ZoomReset, ToggleFullscreen, Quit, Inspector };

// Whether the inspector key (Ctrl+Shift+I) is taken; without it the page gets that key too.
enum class InspectorKey { Off, On };

// Binds Ctrl+R and F5, Ctrl+Shift+R, Ctrl+plus, Ctrl+= and Ctrl+minus (and their keypad keys), Ctrl+0, F11,
// Ctrl+Q and, when asked, Ctrl+Shift+I on `window`; `handler` runs on the main thread for each press.
void install_keys(GtkWindow* window, InspectorKey inspector, std::function<void(KeyAction)> handler);

}  // namespace orvanto::gtk
