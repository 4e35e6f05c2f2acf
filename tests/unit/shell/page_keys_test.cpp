/*
 * Checks page_key_action, which maps a pressed key and the place that has focus (the page or the
 * find entry) to a browser action, or to Unbound when the key is left to others. Letter shortcuts
 * match the typed character when it is a Latin letter. When a Cyrillic letter is typed, they use
 * the key's hardware letter instead, so shortcuts work with a Russian group active. A second path
 * turns the key reports that the page's script posts, with DOM key names, into a PressedKey
 * through pressed_key and feeds the same mapping.
 */
#include "shell/page_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanto::shell {
namespace {

using enum PageKeyAction;

// One row: the key, where focus is, and the expected action, with why naming the row in failure
// traces.
struct KeyCase {
  const char* why;
  PressedKey key;
  KeyTarget target;
  PageKeyAction action;
};

// Control plus a typed character. A hardware_letter of 0 means the key gives no Latin letter, as
// for ё below.
constexpr PressedKey ctrl(char32_t typed, char hardware_letter = 0) {
  return {.typed = typed, .hardware_letter = hardware_letter, .control = true};
}
constexpr PressedKey ctrl_shift(char32_t typed, char hardware_letter = 0) {
  return {.typed = typed, .hardware_letter = hardware_letter, .control = true, .shift = true};
}
// A named key such as F3, Enter or Escape, optionally with Shift, and no other modifier.
constexpr PressedKey named(NamedKey key, bool shift = false) {
  return {.named = key, .shift = shift};
}

// Shift turns Ctrl+Z into redo but makes Ctrl+Y, Ctrl+F and Ctrl+P Unbound. Ctrl together with Alt
// or Super is Unbound. In the find entry, Enter, Shift+Enter, F3 and Escape drive the search,
// Ctrl+F and Ctrl+P still act, and Ctrl+Z is left to the entry.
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

// Alt with a named key. The typed character is set only for the row where Alt is used with a
// letter.
constexpr PressedKey alt(NamedKey key, char32_t typed = 0) {
  return {.typed = typed, .named = key, .alt = true};
}

// Back, Forward and Home need Alt alone. Adding Ctrl, Shift or Super gives Unbound, as does focus
// in the find entry. Alt with an ordinary letter key, or with F3, maps to nothing.
TEST(PageKeys, AltArrowsAndHomeMoveThroughThePages) {
  const KeyCase cases[] = {
      {"Alt+Left goes back", alt(NamedKey::Left), KeyTarget::Page, Back},
      {"Alt+Right goes forward", alt(NamedKey::Right), KeyTarget::Page, Forward},
      {"Alt+Home goes to the start page", alt(NamedKey::Home), KeyTarget::Page, Home},
      // The arrows type nothing in any group; a Russian group active changes nothing about them.
      {"the Russian group: a hardware letter beside the arrow changes nothing",
       {.hardware_letter = 'q', .named = NamedKey::Left, .alt = true},
       KeyTarget::Page,
       Back},
      {"Left alone moves the caret", {.named = NamedKey::Left}, KeyTarget::Page, Unbound},
      {"Home alone is the page's", {.named = NamedKey::Home}, KeyTarget::Page, Unbound},
      {"Ctrl+Alt+Left is the desktop's workspace key",
       {.named = NamedKey::Left, .control = true, .alt = true},
       KeyTarget::Page,
       Unbound},
      {"Alt+Shift+Left is someone else's",
       {.named = NamedKey::Left, .shift = true, .alt = true},
       KeyTarget::Page,
       Unbound},
      {"Super+Alt+Left is the desktop's",
       {.named = NamedKey::Left, .alt = true, .super = true},
       KeyTarget::Page,
       Unbound},
      {"Super+Ctrl+Z is the desktop's",
       {.typed = U'z', .hardware_letter = 'z', .control = true, .super = true},
       KeyTarget::Page,
       Unbound},
      {"the find entry keeps Alt+Left", alt(NamedKey::Left), KeyTarget::FindEntry, Unbound},
      {"Alt with a letter is a menu key elsewhere", alt(NamedKey::Other, U'f'), KeyTarget::Page, Unbound},
      {"Alt+F3 is not F3", alt(NamedKey::F3), KeyTarget::Page, Unbound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(page_key_action(c.key, c.target), c.action);
  }
}

// A script report with its expected action; every report is checked with the page as the target.
struct ReportCase {
  const char* why;
  ReportedKey report;
  PageKeyAction action;
};

// Alt with an arrow or Home comes as the page's script reports it, never as a toolkit event.
TEST(PageKeys, TheScriptsReportsActAsTheKeysWould) {
  // A report carries the DOM key name and modifier flags, and meta plays the part of Super. In
  // these rows only ArrowLeft, ArrowRight and Home with Alt alone give actions. A name that is
  // only the start of an accepted one, such as Arrow, does not match.
  const ReportCase cases[] = {
      {"Alt+ArrowLeft goes back", {.key = "ArrowLeft", .alt = true}, Back},
      {"Alt+ArrowRight goes forward", {.key = "ArrowRight", .alt = true}, Forward},
      {"Alt+Home goes to the start page", {.key = "Home", .alt = true}, Home},
      {"Ctrl+Alt+ArrowLeft is the desktop's", {.key = "ArrowLeft", .control = true, .alt = true}, Unbound},
      {"Shift+Alt+Home is someone else's", {.key = "Home", .shift = true, .alt = true}, Unbound},
      {"Super (the DOM's meta) with Alt is the desktop's", {.key = "ArrowLeft", .alt = true, .meta = true}, Unbound},
      {"an arrow without Alt is the page's", {.key = "ArrowLeft"}, Unbound},
      {"another key name is nothing", {.key = "ArrowUp", .alt = true}, Unbound},
      {"a key name is compared whole", {.key = "Arrow", .alt = true}, Unbound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The report is converted first and then judged by the same page_key_action as toolkit key
    // events.
    EXPECT_EQ(page_key_action(pressed_key(c.report), KeyTarget::Page), c.action);
  }
  // The script posts to the handler that the window registers.
  EXPECT_NE(PAGE_KEYS_SCRIPT.find("messageHandlers." + std::string(PAGE_KEYS_HANDLER) + ".postMessage"),
            std::string_view::npos);
}

}  // namespace
}  // namespace orvanto::shell
