/*
 * Turns key presses into the shell's page key actions and carries them out on the view. Keys the
 * view lets go by reach on_key_press through a toolkit watch, where unwrap_key reads them from the
 * keymap. Alt with an arrow or Home comes only from the injected script's messages in
 * on_reported_key. Both paths map the key with shell::page_key_action and end in act, which makes
 * the find bar on first need and hands back, forward and home to the navigate callback.
 */
#include "gtk/page_keys.h"

#include <string>

#include "gtk/compat.h"
#include "gtk/print.h"

namespace orvanto::gtk {

namespace {

// Keypad and ISO variants map to the same named key; anything unlisted is Other.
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
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return shell::NamedKey::Left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return shell::NamedKey::Right;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return shell::NamedKey::Home;
    default:
      return shell::NamedKey::Other;
  }
}

// The Latin letter on the first level of the hardware key in the lowest keyboard group that has one, or 0.
char hardware_letter(const toolkit::Keystroke& key) {
  g_autofree GdkKeymapKey* keys = nullptr;
  g_autofree guint* keyvals = nullptr;
  gint count = 0;
  if (!compat::map_keycode(key.display, key.keycode, &keys, &keyvals, &count)) return 0;
  char letter = 0;
  // Starting at G_MAXINT lets the first level-0 letter win, and only a lower group replaces it:
  // group 1 giving 'a' and group 0 giving 'q' returns 'q'.
  gint group = G_MAXINT;
  for (gint i = 0; i < count; ++i) {
    if (keys[i].level != 0 || keys[i].group >= group) continue;
    if (keyvals[i] >= GDK_KEY_a && keyvals[i] <= GDK_KEY_z) {
      // Lowercase keyvals a to z are contiguous, so the offset from GDK_KEY_a is the letter.
      letter = static_cast<char>('a' + (keyvals[i] - GDK_KEY_a));
      group = keys[i].group;
    }
  }
  return letter;
}

bool boolean_member(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) member = jsc_value_object_get_property(object, name);
  // A missing, non-boolean or false member all read as false.
  return member != nullptr && jsc_value_is_boolean(member) && jsc_value_to_boolean(member);
}

// These three actions are taken only from the page script's report, so that no press runs twice.
bool is_navigation(shell::PageKeyAction action) {
  return action == shell::PageKeyAction::Back || action == shell::PageKeyAction::Forward ||
         action == shell::PageKeyAction::Home;
}

}  // namespace

shell::PressedKey unwrap_key(const toolkit::Keystroke& key) {
  // Meta counts as Alt, and Hyper counts as Super.
  constexpr guint ALT_MODIFIERS = compat::ALT_MASK | GDK_META_MASK;
  constexpr guint DESKTOP_MODIFIERS = GDK_SUPER_MASK | GDK_HYPER_MASK;
  return shell::PressedKey{
      .typed = g_unichar_tolower(gdk_keyval_to_unicode(key.keyval)),
      .hardware_letter = hardware_letter(key),
      .named = named_key(key.keyval),
      .control = (key.modifiers & GDK_CONTROL_MASK) != 0,
      .shift = (key.modifiers & GDK_SHIFT_MASK) != 0,
      .alt = (key.modifiers & ALT_MODIFIERS) != 0,
      .super = (key.modifiers & DESKTOP_MODIFIERS) != 0,
  };
}

PageKeys::PageKeys(WebKitWebView* view, WebKitUserContentManager* content, GtkWindow* window, MessageArea& messages,
                   FindReport report, std::function<void(shell::PageKeyAction)> navigate)
    : m_view(view), m_window(window), m_messages(messages), m_report(report), m_navigate(std::move(navigate)) {
  // After the widget, only keys the view did not take are seen; returning true stops further
  // propagation.
  m_key_presses = toolkit::watch_key_presses(GTK_WIDGET(view), toolkit::KeyPhase::AfterWidget,
                                             [this](const toolkit::Keystroke& key) { return on_key_press(key); });
  const std::string source(shell::PAGE_KEYS_SCRIPT);
  const std::string world(shell::PAGE_KEYS_WORLD);
  const std::string name(shell::PAGE_KEYS_HANDLER);
  // The script goes into every frame at document start, in the shell's own world, out of reach of
  // the page's scripts.
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);  // the manager keeps its own reference
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name.c_str(), world.c_str());
  const std::string signal = "script-message-with-reply-received::" + name;
  // The signal's detail is the handler's name, so only this handler's messages arrive here.
  m_connections.connect<&PageKeys::on_reported_key>(content, signal.c_str(), this);
}

gboolean PageKeys::on_reported_key(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  auto* self = static_cast<PageKeys*>(data);
  g_autoptr(JSCValue) nothing = jsc_value_new_null(jsc_value_get_context(value));
  // The reply is sent first, so the script's call settles even for a message that is ignored
  // below.
  webkit_script_message_reply_return_value(reply, nothing);
  g_autoptr(JSCValue) key = jsc_value_object_get_property(value, "key");
  // A message without a string key is dropped; TRUE marks it as handled either way.
  if (key == nullptr || !jsc_value_is_string(key)) return TRUE;
  g_autofree char* name = jsc_value_to_string(key);
  const auto action = shell::page_key_action(shell::pressed_key(shell::ReportedKey{
                                                 .key = name,
                                                 .control = boolean_member(value, "ctrl"),
                                                 .shift = boolean_member(value, "shift"),
                                                 .alt = boolean_member(value, "alt"),
                                                 .meta = boolean_member(value, "meta"),
                                             }),
                                             shell::KeyTarget::Page);
  // Any other action from the report is left to on_key_press, which sees the same press.
  if (is_navigation(action)) self->act(action);
  return TRUE;
}

bool PageKeys::on_key_press(const toolkit::Keystroke& key) {
  const auto action = shell::page_key_action(unwrap_key(key), shell::KeyTarget::Page);
  // Back, forward and home come from the page's report only, never twice.
  if (action == shell::PageKeyAction::Unbound || is_navigation(action)) return false;
  act(action);
  return true;
}

FindBar& PageKeys::find_bar() {
  if (!m_find_bar) {
    // The bar is made on first use; its own actions come back through act.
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
      // Closing never creates the bar just to close it.
      if (m_find_bar) m_find_bar->close();
      break;
    case shell::PageKeyAction::Print:
      print_page(m_view, m_window);
      break;
    case shell::PageKeyAction::Back:
    case shell::PageKeyAction::Forward:
    case shell::PageKeyAction::Home:
      // With no navigate callback, these keys do nothing.
      if (m_navigate) m_navigate(action);
      break;
    case shell::PageKeyAction::Unbound:
      break;
  }
}

}  // namespace orvanto::gtk
