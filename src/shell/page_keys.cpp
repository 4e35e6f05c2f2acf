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

// Alt with an arrow or Home moves through the window's pages; with Ctrl or Shift it is another shortcut (a
// desktop's workspace keys, a field's selection). The find entry keeps its arrows.
PageKeyAction alt_key_action(const PressedKey& key, KeyTarget target) {
  if (key.control || key.shift || target == KeyTarget::FindEntry) return PageKeyAction::Unbound;
  switch (key.named) {
    case NamedKey::Left:
      return PageKeyAction::Back;
    case NamedKey::Right:
      return PageKeyAction::Forward;
    case NamedKey::Home:
      return PageKeyAction::Home;
    default:
      return PageKeyAction::Unbound;
  }
}

}  // namespace

PressedKey pressed_key(const ReportedKey& key) {
  NamedKey named = NamedKey::Other;
  if (key.key == "ArrowLeft")
    named = NamedKey::Left;
  else if (key.key == "ArrowRight")
    named = NamedKey::Right;
  else if (key.key == "Home")
    named = NamedKey::Home;
  return PressedKey{.typed = 0,
                    .hardware_letter = 0,
                    .named = named,
                    .control = key.control,
                    .shift = key.shift,
                    .alt = key.alt,
                    .super = key.meta};
}

PageKeyAction page_key_action(const PressedKey& key, KeyTarget target) {
  if (key.super) return PageKeyAction::Unbound;
  if (key.alt) return alt_key_action(key, target);
  if (key.control) return key.named == NamedKey::Other ? control_key_action(key, target) : PageKeyAction::Unbound;
  switch (key.named) {
    case NamedKey::F3:
      return key.shift ? PageKeyAction::FindPrevious : PageKeyAction::FindNext;
    case NamedKey::Enter:
      if (target != KeyTarget::FindEntry) return PageKeyAction::Unbound;
      return key.shift ? PageKeyAction::FindPrevious : PageKeyAction::FindNext;
    case NamedKey::Escape:
      return target == KeyTarget::FindEntry ? PageKeyAction::CloseFind : PageKeyAction::Unbound;
    case NamedKey::Left:
    case NamedKey::Right:
    case NamedKey::Home:
    case NamedKey::Other:
      return PageKeyAction::Unbound;
  }
  return PageKeyAction::Unbound;
}

}  // namespace orvanto::shell
