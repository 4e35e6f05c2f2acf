#include "gtk/window_keys.h"

#include <memory>

#include "base/no_throw.h"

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
  return static_cast<GdkModifierType>(0);
}

struct KeyClosure {
  std::shared_ptr<std::function<void(shell::WindowKeyAction)>> handler;
  shell::WindowKeyAction action;
};

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* closure = static_cast<KeyClosure*>(data);
  no_throw([&] { (*closure->handler)(closure->action); });
  return TRUE;  // the key press is used up either way
}

}  // namespace

void install_window_keys(GtkWindow* window, shell::InspectorKey inspector,
                         std::function<void(shell::WindowKeyAction)> handler) {
  auto shared = std::make_shared<std::function<void(shell::WindowKeyAction)>>(std::move(handler));
  g_autoptr(GtkAccelGroup) group = gtk_accel_group_new();
  for (const auto& binding : shell::window_key_bindings(inspector)) {
    auto* data = new KeyClosure{.handler = shared, .action = binding.action};
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator), data,
                                       [](gpointer p, GClosure*) { delete static_cast<KeyClosure*>(p); });
    gtk_accel_group_connect(group, keyval_of(binding.key), modifiers_of(binding.modifiers), GTK_ACCEL_VISIBLE,
                            closure);  // sinks it
  }
  gtk_window_add_accel_group(window, group);  // the window keeps its own reference
}

}  // namespace orvanto::gtk
