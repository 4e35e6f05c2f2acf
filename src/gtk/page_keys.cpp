#include "gtk/page_keys.h"

#include "gtk/print.h"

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

PageKeys::PageKeys(WebKitWebView* view, GtkWindow* window, MessageArea& messages, FindReport report)
    : m_view(view), m_window(window), m_messages(messages), m_report(report) {
  m_connections.connect<&PageKeys::on_key_press_event>(view, "key-press-event", this, G_CONNECT_AFTER);
}

gboolean PageKeys::on_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<PageKeys*>(data);
  const auto action = shell::page_key_action(unwrap_key(*event), shell::KeyTarget::Page);
  if (action == shell::PageKeyAction::Unbound) return FALSE;
  self->act(action);
  return TRUE;
}

FindBar& PageKeys::find_bar() {
  if (!m_find_bar) {
    m_find_bar =
        std::make_unique<FindBar>(m_view, m_messages, m_report, [this](shell::PageKeyAction action) { act(action); });
  }
  return *m_find_bar;
}

void PageKeys::act(shell::PageKeyAction action) {
  switch (action) {
    case shell::PageKeyAction::Undo:
      webkit_web_view_execute_editing_command(m_view, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case shell::PageKeyAction::Redo:
      webkit_web_view_execute_editing_command(m_view, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case shell::PageKeyAction::Find:
      find_bar().open();
      break;
    case shell::PageKeyAction::FindNext:
      find_bar().step(shell::FindStep::Next);
      break;
    case shell::PageKeyAction::FindPrevious:
      find_bar().step(shell::FindStep::Previous);
      break;
    case shell::PageKeyAction::CloseFind:
      if (m_find_bar) m_find_bar->close();
      break;
    case shell::PageKeyAction::Print:
      print_page(m_view, m_window);
      break;
    case shell::PageKeyAction::Unbound:
      break;
  }
}

}  // namespace orvanto::gtk
