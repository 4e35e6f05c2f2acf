#include "gtk/page_keys.h"

#include "base/no_throw.h"

namespace orvanto::gtk {

namespace {

shell::NamedKey named_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_F3:
      return shell::NamedKey::F3;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return shell::NamedKey::Enter;
    case GDK_KEY_Escape:
      return shell::NamedKey::Escape;
    default:
      return shell::NamedKey::Other;
  }
}

// The Latin letter on the first level of the hardware key in the lowest keyboard group that has one, or 0.
char hardware_letter(const GdkEventKey& event) {
  GdkDisplay* display = event.window != nullptr ? gdk_window_get_display(event.window) : gdk_display_get_default();
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  g_autofree GdkKeymapKey* keys = nullptr;
  g_autofree guint* keyvals = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, event.hardware_keycode, &keys, &keyvals, &count)) return 0;
  char letter = 0;
  gint group = G_MAXINT;
  for (gint i = 0; i < count; ++i) {
    if (keys[i].level != 0 || keys[i].group >= group) continue;
    if (keyvals[i] >= GDK_KEY_a && keyvals[i] <= GDK_KEY_z) {
      letter = static_cast<char>('a' + (keyvals[i] - GDK_KEY_a));
      group = keys[i].group;
    }
  }
  return letter;
}

}  // namespace

shell::PressedKey unwrap_key(const GdkEventKey& event) {
  constexpr guint OTHER_MODIFIERS = GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
  return shell::PressedKey{
      .typed = g_unichar_tolower(gdk_keyval_to_unicode(event.keyval)),
      .hardware_letter = hardware_letter(event),
      .named = named_key(event.keyval),
      .control = (event.state & GDK_CONTROL_MASK) != 0,
      .shift = (event.state & GDK_SHIFT_MASK) != 0,
      .alt = (event.state & OTHER_MODIFIERS) != 0,
  };
}

PageKeys::PageKeys(GtkWidget* view, std::function<void(shell::PageKeyAction)> handler)
    : m_view(hold(view)), m_handler(std::move(handler)) {
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_press_event), this);
}

PageKeys::~PageKeys() {
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
}

gboolean PageKeys::on_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<PageKeys*>(data);
  return no_throw(FALSE, [&]() -> gboolean {
    const auto action = shell::page_key_action(unwrap_key(*event), shell::KeyTarget::Page);
    if (action == shell::PageKeyAction::Unbound) return FALSE;
    self->m_handler(action);
    return TRUE;
  });
}

}  // namespace orvanto::gtk
