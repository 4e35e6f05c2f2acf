#pragma once

// The keys that the page gets first: undo and redo, find and print act in the window only when the page let the
// key go by (it did not call preventDefault), so a studio that binds one of them itself keeps it.
namespace orvanto::shell {

enum class PageKeyAction { Unbound, Undo, Redo, Find, FindNext, FindPrevious, Print, CloseFind };

// Keys that carry no letter, as far as the page keys care.
enum class NamedKey { Other, F3, Enter, Escape };

// Where the key was pressed: in the page, or in the find bar's entry.
enum class KeyTarget { Page, FindEntry };

// A key press, unwrapped from the toolkit's event.
struct PressedKey {
  // The character that the key types in the active keyboard group, lower case, or 0 when it types none (a
  // function key).
  char32_t typed = 0;
  // The Latin letter ('a' to 'z') of the same hardware key in the first keyboard group that has one, or 0. A
  // Russian group types "я" where a Latin group types "z": Ctrl+Я is still Ctrl+Z, as in every desktop program.
  char hardware_letter = 0;
  NamedKey named = NamedKey::Other;
  bool control = false;
  bool shift = false;
  bool alt = false;  // Alt, Super or Meta: such a key is someone else's shortcut
};

// What the window does with a key that reached it. Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+F opens
// the find bar, F3 and Shift+F3 (in the find entry also Enter and Shift+Enter) find the next and the previous
// match, Escape in the find entry closes the bar, Ctrl+P prints. The find entry keeps its own undo keys.
PageKeyAction page_key_action(const PressedKey& key, KeyTarget target);

}  // namespace orvanto::shell
