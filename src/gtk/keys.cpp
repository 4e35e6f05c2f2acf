/*
 * Builds one GTK accelerator group for the window from the fixed table of key bindings, plus the
 * inspector binding when asked, and adds it to the window. Each binding gets its own GClosure
 * whose data is a KeyClosure: the binding's action and a shared pointer to the one caller's
 * handler. When GTK destroys a closure, its destroy notify frees that KeyClosure, and the last one
 * to go releases the handler.
 */
#include "gtk/keys.h"

#include <memory>

#include "base/no_throw.h"

namespace orvanto::gtk {

namespace {

struct KeyBinding {
  guint key;
  GdkModifierType modifiers;
  KeyAction action;
};

// A zero mask binds F5 and F11 pressed with no modifier.
constexpr auto CONTROL = GDK_CONTROL_MASK;
constexpr auto CONTROL_SHIFT = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto NONE = static_cast<GdkModifierType>(0);

// Ctrl+plus is typed as Ctrl+Shift+= on many layouts; GTK matches it to <Control>plus, the Shift being used up
// by the key itself.
constexpr KeyBinding KEY_BINDINGS[] = {
    {GDK_KEY_r, CONTROL, KeyAction::Reload},
    {GDK_KEY_F5, NONE, KeyAction::Reload},
    {GDK_KEY_r, CONTROL_SHIFT, KeyAction::ReloadBypassingCache},
    {GDK_KEY_plus, CONTROL, KeyAction::ZoomIn},
    {GDK_KEY_equal, CONTROL, KeyAction::ZoomIn},
    {GDK_KEY_KP_Add, CONTROL, KeyAction::ZoomIn},
    {GDK_KEY_minus, CONTROL, KeyAction::ZoomOut},
    {GDK_KEY_KP_Subtract, CONTROL, KeyAction::ZoomOut},
    {GDK_KEY_0, CONTROL, KeyAction::ZoomReset},
    {GDK_KEY_KP_0, CONTROL, KeyAction::ZoomReset},
    {GDK_KEY_F11, NONE, KeyAction::ToggleFullscreen},
    {GDK_KEY_q, CONTROL, KeyAction::Quit},
};
constexpr KeyBinding INSPECTOR_BINDING = {GDK_KEY_i, CONTROL_SHIFT, KeyAction::Inspector};

// The data of one binding's closure; the shared pointer keeps the handler alive as long as any
// closure can still call it.
struct KeyClosure {
  std::shared_ptr<std::function<void(KeyAction)>> handler;
  KeyAction action;
};

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* closure = static_cast<KeyClosure*>(data);
  // no_throw stops an exception from the handler unwinding through GTK's C frames.
  no_throw([&] { (*closure->handler)(closure->action); });
  return TRUE;  // the key press is used up either way
}

void bind_key(GtkAccelGroup* group, const KeyBinding& binding,
              const std::shared_ptr<std::function<void(KeyAction)>>& handler) {
  // Freed by the closure's destroy notify on the next line, never here.
  auto* data = new KeyClosure{.handler = handler, .action = binding.action};
  GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator), data,
                                     [](gpointer p, GClosure*) { delete static_cast<KeyClosure*>(p); });
  gtk_accel_group_connect(group, binding.key, binding.modifiers, GTK_ACCEL_VISIBLE, closure);  // sinks it
}

}  // namespace

void install_keys(GtkWindow* window, InspectorKey inspector, std::function<void(KeyAction)> handler) {
  // One handler for every binding, moved in once and shared by all the closures.
  auto shared = std::make_shared<std::function<void(KeyAction)>>(std::move(handler));
  // g_autoptr drops this function's reference on return.
  g_autoptr(GtkAccelGroup) group = gtk_accel_group_new();
  for (const auto& binding : KEY_BINDINGS)
    bind_key(group, binding, shared);
  if (inspector == InspectorKey::On) bind_key(group, INSPECTOR_BINDING, shared);
  gtk_window_add_accel_group(window, group);  // the window keeps its own reference
}

}  // namespace orvanto::gtk
