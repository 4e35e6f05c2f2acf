/*
 * These tests cover context_menu, which turns the engine's list of menu actions into the shell's
 * menu. It drops actions the shell does not offer and labels the kept ones in Russian. Spelling
 * suggestions keep the engine's own words, and editable fields gain the shell's undo and redo
 * items first. Separators are tidied so none leads, trails or repeats. Every kept entry records
 * its engine_index, the position of its action in the engine's list, so a choice can be sent back
 * to the engine.
 */
#include "shell/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvanto::shell {
namespace {

using enum MenuAction;
using Actions = std::vector<MenuAction>;

// A menu written as its labels, "—" for a separator and the engine's index for an engine-labelled item.
std::vector<std::string> shown(const std::vector<MenuEntry>& menu) {
  std::vector<std::string> labels;
  for (const auto& entry : menu) {
    if (entry.action == Separator) {
      labels.emplace_back("—");
    } else if (entry.label.empty()) {
      // An entry without a label takes its text from the engine, as the spelling suggestions do;
      // it is written by index, so two guesses show as "#0" and "#1".
      labels.push_back("#" + std::to_string(entry.engine_index));
    } else {
      labels.emplace_back(entry.label);
    }
  }
  return labels;
}

// why names the case, items is the engine's list in order, target and inspector select the rules,
// and menu is the expected rendering.
struct MenuCase {
  const char* why;
  Actions items;
  MenuTarget target;
  InspectorMenu inspector;
  std::vector<std::string> menu;
};

TEST(ContextMenu, OnePageProgramInRussian) {
  // Undo and redo come first in an editable field, set off by a separator when other items follow.
  // If the engine already sends Undo and Redo, they are not added a second time. A page target
  // never gets undo. InspectElement shows only with InspectorMenu::On.
  const MenuCase cases[] = {
      {"the page's own menu: navigation goes, the inspector without the switch too",
       {Back, Forward, Reload, Separator, InspectElement},
       MenuTarget::Page,
       InspectorMenu::Off,
       {}},
      {"the inspector with the support switch",
       {Back, Forward, Stop, Separator, InspectElement},
       MenuTarget::Page,
       InspectorMenu::On,
       {"Исследовать элемент"}},
      {"a link: no new window, no download; its address can be copied",
       {OpenLink, OpenLinkInNewWindow, DownloadLink, CopyLink, Separator, InspectElement},
       MenuTarget::Page,
       InspectorMenu::Off,
       {"Копировать адрес ссылки"}},
      {"an image in a link",
       {OpenLink, OpenLinkInNewWindow, DownloadLink, CopyLink, Separator, OpenImageInNewWindow, DownloadImage,
        CopyImage, CopyImageAddress},
       MenuTarget::Page,
       InspectorMenu::Off,
       {"Копировать адрес ссылки", "—", "Копировать изображение", "Копировать адрес изображения"}},
      {"selected text", {Copy, Separator, InspectElement}, MenuTarget::Page, InspectorMenu::Off, {"Копировать"}},
      {"a frame of its own opens in no new window",
       {OpenFrameInNewWindow, Separator, Copy},
       MenuTarget::Page,
       InspectorMenu::Off,
       {"Копировать"}},
      {"an editable field: undo and redo before the edit items; the submenus go",
       {Cut, Copy, Paste, Delete, Separator, SelectAll, Separator, InsertEmoji, Separator, InputMethods, Unicode},
       MenuTarget::EditableField,
       InspectorMenu::Off,
       {"Отменить", "Повторить", "—", "Вырезать", "Копировать", "Вставить", "Удалить", "—", "Выделить всё", "—",
        "Вставить эмодзи"}},
      {"a misspelt word: the suggestions keep their words and come first",
       {SpellingGuess, SpellingGuess, Separator, IgnoreSpelling, LearnSpelling, Separator, Cut, Copy, Paste},
       MenuTarget::EditableField,
       InspectorMenu::Off,
       {"#0", "#1", "—", "Пропустить слово", "Добавить в словарь", "—", "Отменить", "Повторить", "—", "Вырезать",
        "Копировать", "Вставить"}},
      {"no suggestions",
       {NoGuessesFound, Separator, Paste},
       MenuTarget::EditableField,
       InspectorMenu::Off,
       {"Нет вариантов", "—", "Отменить", "Повторить", "—", "Вставить"}},
      {"an editable field without edit items still offers undo",
       {InputMethods, Unicode},
       MenuTarget::EditableField,
       InspectorMenu::Off,
       {"Отменить", "Повторить"}},
      {"an engine's undo item is never doubled",
       {Undo, Redo, Paste},
       MenuTarget::EditableField,
       InspectorMenu::Off,
       {"Отменить", "Повторить", "—", "Вставить"}},
      {"a page has no undo of its own", {Copy}, MenuTarget::Page, InspectorMenu::Off, {"Копировать"}},
      {"rich text: the font menu goes",
       {Cut, Copy, Paste, Separator, FontMenu, Bold, Italic, Underline, Outline},
       MenuTarget::EditableField,
       InspectorMenu::Off,
       {"Отменить", "Повторить", "—", "Вырезать", "Копировать", "Вставить"}},
      {"a video: play, full screen and its address; toggles and downloads go",
       {MediaPlay, MediaMute, ToggleMediaControls, ToggleMediaLoop, EnterVideoFullscreen, Separator, CopyMediaAddress,
        OpenMediaInNewWindow, DownloadMedia},
       MenuTarget::Page,
       InspectorMenu::Off,
       {"Воспроизвести", "Во весь экран", "—", "Копировать адрес медиафайла"}},
      {"an item unknown to the shell goes", {Other, Copy}, MenuTarget::Page, InspectorMenu::Off, {"Копировать"}},
      {"separators never lead, trail or double",
       {Separator, Back, Separator, Separator, Copy, Separator, Reload, Separator},
       MenuTarget::Page,
       InspectorMenu::Off,
       {"Копировать"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The comparison covers labels and order only; KeptItemsPointAtTheEnginesItems checks the
    // indices.
    EXPECT_EQ(shown(context_menu(c.items, c.target, c.inspector)), c.menu);
  }
}

TEST(ContextMenu, KeptItemsPointAtTheEnginesItems) {
  // Worked example on an editable field. Back is dropped; undo, redo and a separator are added
  // first, and Cut and Copy follow, for 5 entries in all.
  const Actions items = {Back, Separator, Cut, Copy};
  const auto menu = context_menu(items, MenuTarget::EditableField, InspectorMenu::Off);
  // ASSERT the size first, so the indexing below stays within the vector.
  ASSERT_EQ(menu.size(), 5u);
  // The added undo entry has no engine item behind it, hence NO_INDEX.
  EXPECT_EQ(menu[0].engine_index, MenuEntry::NO_INDEX);  // Отменить: the shell's own
  // Cut sits at position 3 in the shell's menu but points at 2, its position in items. Copy
  // likewise points at 3.
  EXPECT_EQ(menu[3], (MenuEntry{.action = Cut, .label = "Вырезать", .engine_index = 2}));
  EXPECT_EQ(menu[4].engine_index, 3u);
}

}  // namespace
}  // namespace orvanto::shell
