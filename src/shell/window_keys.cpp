/*
 * Holds the window's key table and looks keys up in it: window_key_bindings hands out a view of
 * the table, dropping its last entry when the inspector key is off, and window_key_action scans
 * that view in order for an exact key and modifier match.
 */
#include "shell/window_keys.h"

namespace orvanto::shell {

namespace {

using enum WindowKey;
using enum WindowKeyAction;

// The inspector's binding is the last one: without the switch the table ends before it.
constexpr WindowKeyBinding BINDINGS[] = {
    {R, KeyModifiers::Control, Reload},
    {F5, KeyModifiers::None, Reload},
    {R, KeyModifiers::ControlShift, ReloadBypassingCache},
    {Plus, KeyModifiers::Control, ZoomIn},
    {Equal, KeyModifiers::Control, ZoomIn},
    {KeypadAdd, KeyModifiers::Control, ZoomIn},
    {Minus, KeyModifiers::Control, ZoomOut},
    {KeypadSubtract, KeyModifiers::Control, ZoomOut},
    {Zero, KeyModifiers::Control, ZoomReset},
    {KeypadZero, KeyModifiers::Control, ZoomReset},
    {F11, KeyModifiers::None, ToggleFullscreen},
    {Q, KeyModifiers::Control, Quit},
    {I, KeyModifiers::ControlShift, Inspector},
};

}  // namespace

std::span<const WindowKeyBinding> window_key_bindings(InspectorKey inspector) {
  std::span<const WindowKeyBinding> all(BINDINGS);
  return inspector == InspectorKey::On ? all : all.first(all.size() - 1);
}

std::optional<WindowKeyAction> window_key_action(WindowKey key, KeyModifiers modifiers, InspectorKey inspector) {
  for (const auto& binding : window_key_bindings(inspector)) {
    // Modifiers must match exactly: Ctrl+Shift+R finds only ReloadBypassingCache, never Reload's
    // Ctrl entry, and F5 with Ctrl held finds nothing.
    if (binding.key == key && binding.modifiers == modifiers) return binding.action;
  }
  return std::nullopt;
}

}  // namespace orvanto::shell
