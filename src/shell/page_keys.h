#pragma once

#include <string_view>

// The keys that the page gets first: undo and redo, find and print, back, forward and home act in the window only
// when the page let the key go by (it did not call preventDefault), so a studio that binds one of them itself keeps
// it.
namespace orvanto::shell {

enum class PageKeyAction { Unbound, Undo, Redo, Find, FindNext, FindPrevious, Print, CloseFind, Back, Forward, Home };

// Keys that carry no letter, as far as the page keys care.
enum class NamedKey { Other, F3, Enter, Escape, Left, Right, Home };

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
  bool alt = false;    // Alt or Meta
  bool super = false;  // Super or Hyper: such a key is the desktop's shortcut
};

// What the window does with a key that reached it. Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+F opens
// the find bar, F3 and Shift+F3 (in the find entry also Enter and Shift+Enter) find the next and the previous
// match, Escape in the find entry closes the bar, Ctrl+P prints. The find entry keeps its own undo keys. Alt+Left
// and Alt+Right go back and forward, Alt+Home goes to the studio's start page; the arrows and Home are the same
// keys in every keyboard group. Any other key with Alt is someone else's shortcut.
PageKeyAction page_key_action(const PressedKey& key, KeyTarget target);

// The engine takes the arrows and Home for itself when the page lets them go by (they scroll the page), so they
// never come back to the window as the other page keys do. For them, with Alt, a script of the shell in a world
// of its own (which the page cannot reach) watches every frame's key presses and, once the page's own handlers
// have run, reports each that the page did not take to the message handler PAGE_KEYS_HANDLER in the world
// PAGE_KEYS_WORLD, as an object { key, ctrl, shift, alt, meta } (the DOM's key name and modifiers). The script
// is page_keys.js, embedded at build time.
extern const std::string_view PAGE_KEYS_SCRIPT;
inline constexpr std::string_view PAGE_KEYS_HANDLER = "orvantoPageKey";
inline constexpr std::string_view PAGE_KEYS_WORLD = "orvanto-page-keys";

// One report of that script.
struct ReportedKey {
  std::string_view key;  // KeyboardEvent.key: "ArrowLeft"
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;  // the Super key, as the DOM calls it on this desktop
};

// The key press that a report stands for. A key name of no key the page keys know is no named key.
PressedKey pressed_key(const ReportedKey& key);

}  // namespace orvanto::shell
