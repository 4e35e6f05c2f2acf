/*
 * Turns the shell's key bindings into GTK key values and modifier masks, and hands them to the
 * toolkit as the window's shortcuts. Each binding's action is captured by value, while all
 * bindings call through one shared handler, so install_window_keys stores the handler once however
 * many bindings there are.
 */
#include "gtk/window_keys.h"

#include <memory>
#include <vector>

#include "gtk/toolkit.h"

namespace orvanto::gtk {

namespace {

guint keyval_of(shell::WindowKey key) {
  switch (key) {
    case shell::WindowKey::R:
      return GDK_KEY_r;
    case shell::WindowKey::F5:
      return GDK_KEY_F5;
    case shell::WindowKey::Plus:
      return GDK_KEY_plus;
    case shell::WindowKey::Equal:
      return GDK_KEY_equal;
    case shell::WindowKey::KeypadAdd:
      return GDK_KEY_KP_Add;
    case shell::WindowKey::Minus:
      return GDK_KEY_minus;
    case shell::WindowKey::KeypadSubtract:
      return GDK_KEY_KP_Subtract;
    case shell::WindowKey::Zero:
      return GDK_KEY_0;
    case shell::WindowKey::KeypadZero:
      return GDK_KEY_KP_0;
    case shell::WindowKey::F11:
      return GDK_KEY_F11;
    case shell::WindowKey::Q:
      return GDK_KEY_q;
    case shell::WindowKey::I:
      return GDK_KEY_i;
  }
  // A value outside the listed keys gets GDK's void symbol instead of any real key.
  return GDK_KEY_VoidSymbol;
}

GdkModifierType modifiers_of(shell::KeyModifiers modifiers) {
  switch (modifiers) {
    case shell::KeyModifiers::None:
      return static_cast<GdkModifierType>(0);
    case shell::KeyModifiers::Control:
      return GDK_CONTROL_MASK;
    case shell::KeyModifiers::ControlShift:
      return static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  }
  // A modifier set outside the listed ones falls back to no modifiers.
  return static_cast<GdkModifierType>(0);
}

}  // namespace

void install_window_keys(GtkWindow* window, shell::InspectorKey inspector,
                         std::function<void(shell::WindowKeyAction)> handler) {
  // The handler is shared, not copied into each closure: every binding's run holds the same
  // pointer, and the handler lives as long as the last of them.
  auto shared = std::make_shared<std::function<void(shell::WindowKeyAction)>>(std::move(handler));
  std::vector<toolkit::WindowKey> keys;
  for (const auto& binding : shell::window_key_bindings(inspector)) {
    keys.push_back(toolkit::WindowKey{.keyval = keyval_of(binding.key),
                                      .modifiers = modifiers_of(binding.modifiers),
                                      .run = [shared, action = binding.action] { (*shared)(action); }});
  }
  toolkit::bind_window_keys(window, std::move(keys));
}

}  // namespace orvanto::gtk
