#include "shell/page_keys.h"

#include <gtest/gtest.h>

namespace orvanto::shell {
namespace {

using enum PageKeyAction;

struct KeyCase {
  const char* why;
  PressedKey key;
  KeyTarget target;
  PageKeyAction action;
};

constexpr PressedKey ctrl(char32_t typed, char hardware_letter = 0) {
  return {.typed = typed, .hardware_letter = hardware_letter, .control = true};
}
constexpr PressedKey ctrl_shift(char32_t typed, char hardware_letter = 0) {
  return {.typed = typed, .hardware_letter = hardware_letter, .control = true, .shift = true};
}
constexpr PressedKey named(NamedKey key, bool shift = false) {
  return {.named = key, .shift = shift};
}

TEST(PageKeys, ActionsInEveryKeyboardGroup) {
  const KeyCase cases[] = {
      {"Ctrl+Z undoes", ctrl('z', 'z'), KeyTarget::Page, Undo},
      {"Ctrl+Shift+Z redoes", ctrl_shift('z', 'z'), KeyTarget::Page, Redo},
      {"Ctrl+Y redoes", ctrl('y', 'y'), KeyTarget::Page, Redo},
      {"Ctrl+Shift+Y is nobody's", ctrl_shift('y', 'y'), KeyTarget::Page, Unbound},
      {"the Russian group: Ctrl+Я is Ctrl+Z by the hardware key", ctrl(U'я', 'z'), KeyTarget::Page, Undo},
      {"the Russian group: Ctrl+Shift+Я redoes", ctrl_shift(U'я', 'z'), KeyTarget::Page, Redo},
      {"the Russian group: Ctrl+Н is Ctrl+Y", ctrl(U'н', 'y'), KeyTarget::Page, Redo},
      {"the Russian group: Ctrl+А finds", ctrl(U'а', 'f'), KeyTarget::Page, Find},
      {"the Russian group: Ctrl+З prints", ctrl(U'з', 'p'), KeyTarget::Page, Print},
      {"a Cyrillic key with no Latin letter elsewhere", ctrl(U'ё', 0), KeyTarget::Page, Unbound},
      // A sign or digit typed in the active group is no letter, whatever another group has on that key.
      {"a sign typed does not borrow another group's letter", ctrl(U'&', 'q'), KeyTarget::Page, Unbound},
      // A Latin layout that moves the letters (Dvorak types "z" where QWERTY types "/"): the letter typed wins.
      {"a moved Latin letter counts as typed", ctrl('z', 'b'), KeyTarget::Page, Undo},
      {"the hardware letter does not override a typed one", ctrl('b', 'z'), KeyTarget::Page, Unbound},
      {"a key that types nothing", ctrl(0, 'z'), KeyTarget::Page, Unbound},
      {"Ctrl+F opens the find bar", ctrl('f', 'f'), KeyTarget::Page, Find},
      {"Ctrl+Shift+F is the page's", ctrl_shift('f', 'f'), KeyTarget::Page, Unbound},
      {"Ctrl+P prints", ctrl('p', 'p'), KeyTarget::Page, Print},
      {"Ctrl+Shift+P is the page's", ctrl_shift('p', 'p'), KeyTarget::Page, Unbound},
      {"Ctrl+Alt+Z is someone else's", {.typed = U'z', .control = true, .alt = true}, KeyTarget::Page, Unbound},
      {"Z alone types", {.typed = U'z'}, KeyTarget::Page, Unbound},
      {"Ctrl+S stays the page's", ctrl('s', 's'), KeyTarget::Page, Unbound},
      {"F3 finds the next match", named(NamedKey::F3), KeyTarget::Page, FindNext},
      {"Shift+F3 the previous one", named(NamedKey::F3, true), KeyTarget::Page, FindPrevious},
      {"Ctrl+F3 is not F3", {.named = NamedKey::F3, .control = true}, KeyTarget::Page, Unbound},
      {"Enter in the page is the page's", named(NamedKey::Enter), KeyTarget::Page, Unbound},
      {"Escape in the page is the page's", named(NamedKey::Escape), KeyTarget::Page, Unbound},
      {"Enter in the find entry: next", named(NamedKey::Enter), KeyTarget::FindEntry, FindNext},
      {"Shift+Enter in the find entry: previous", named(NamedKey::Enter, true), KeyTarget::FindEntry, FindPrevious},
      {"F3 in the find entry: next", named(NamedKey::F3), KeyTarget::FindEntry, FindNext},
      {"Escape in the find entry closes the bar", named(NamedKey::Escape), KeyTarget::FindEntry, CloseFind},
      {"Ctrl+F in the find entry stays in the bar", ctrl('f', 'f'), KeyTarget::FindEntry, Find},
      {"the find entry keeps its own Ctrl+Z", ctrl('z', 'z'), KeyTarget::FindEntry, Unbound},
      {"Ctrl+P in the find entry prints the page", ctrl('p', 'p'), KeyTarget::FindEntry, Print},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(page_key_action(c.key, c.target), c.action);
  }
}

}  // namespace
}  // namespace orvanto::shell
