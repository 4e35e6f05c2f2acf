#pragma once

#include <optional>
#include <span>

// The window's own keys: taken before the page sees them, wherever the page has focus, so the page never gets
// them. Every other key reaches the page untouched; the keys that the page gets first are shell/page_keys.h.
namespace orvanto::shell {

enum class WindowKeyAction {
  Reload,
  ReloadBypassingCache,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  ToggleFullscreen,
  Quit,
  Inspector
};

// Whether the inspector key (Ctrl+Shift+I) is taken; without it the page gets that key too.
enum class InspectorKey { Off, On };

// The keys that the window binds, by what is printed on them; the backend maps each to its toolkit's key.
enum class WindowKey { R, F5, Plus, Equal, KeypadAdd, Minus, KeypadSubtract, Zero, KeypadZero, F11, Q, I };
enum class KeyModifiers { None, Control, ControlShift };

struct WindowKeyBinding {
  WindowKey key;
  KeyModifiers modifiers;
  WindowKeyAction action;
};

// Ctrl+R and F5 reload, Ctrl+Shift+R reloads past the cache, Ctrl+plus, Ctrl+= and Ctrl+minus (and their keypad
// keys) zoom, Ctrl+0 resets the zoom, F11 toggles full screen, Ctrl+Q closes, and Ctrl+Shift+I opens the inspector
// when `inspector` is on. Ctrl+plus is typed as Ctrl+Shift+= on many layouts; the toolkit matches it to
// Ctrl+plus, the Shift being used up by the key itself.
std::span<const WindowKeyBinding> window_key_bindings(InspectorKey inspector);

// The action of `key` pressed with `modifiers`, or none when the window leaves that key to the page.
std::optional<WindowKeyAction> window_key_action(WindowKey key, KeyModifiers modifiers, InspectorKey inspector);

}  // namespace orvanto::shell
