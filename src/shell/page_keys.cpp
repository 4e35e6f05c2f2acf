#include "shell/page_keys.h"

namespace orvanto::shell {

namespace {

bool is_latin_letter(char32_t c) {
  return c >= U'a' && c <= U'z';
}

// The letter that a Ctrl shortcut means: the one the key types, or, where the active group types a letter of
// another script (Cyrillic, Greek), the Latin letter of the same hardware key. A digit or a sign typed in the
// active group is no letter, whatever another group has on that key.
char shortcut_letter(const PressedKey& key) {
  if (key.typed < 0x80) return is_latin_letter(key.typed) ? static_cast<char>(key.typed) : 0;
  return is_latin_letter(static_cast<unsigned char>(key.hardware_letter)) ? key.hardware_letter : 0;
}

PageKeyAction control_key_action(const PressedKey& key, KeyTarget target) {
  switch (shortcut_letter(key)) {
    case 'z':
      if (target == KeyTarget::FindEntry) return PageKeyAction::Unbound;
      return key.shift ? PageKeyAction::Redo : PageKeyAction::Undo;
    case 'y':
      if (target == KeyTarget::FindEntry || key.shift) return PageKeyAction::Unbound;
      return PageKeyAction::Redo;
    case 'f':
      return key.shift ? PageKeyAction::Unbound : PageKeyAction::Find;
    case 'p':
      return key.shift ? PageKeyAction::Unbound : PageKeyAction::Print;
    default:
      return PageKeyAction::Unbound;
  }
}

}  // namespace

PageKeyAction page_key_action(const PressedKey& key, KeyTarget target) {
  if (key.alt) return PageKeyAction::Unbound;
  if (key.control) return key.named == NamedKey::Other ? control_key_action(key, target) : PageKeyAction::Unbound;
  switch (key.named) {
    case NamedKey::F3:
      return key.shift ? PageKeyAction::FindPrevious : PageKeyAction::FindNext;
    case NamedKey::Enter:
      if (target != KeyTarget::FindEntry) return PageKeyAction::Unbound;
      return key.shift ? PageKeyAction::FindPrevious : PageKeyAction::FindNext;
    case NamedKey::Escape:
      return target == KeyTarget::FindEntry ? PageKeyAction::CloseFind : PageKeyAction::Unbound;
    case NamedKey::Other:
      return PageKeyAction::Unbound;
  }
  return PageKeyAction::Unbound;
}

}  // namespace orvanto::shell
