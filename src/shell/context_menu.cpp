#include "shell/context_menu.h"

#include <optional>

#include "shell/texts.h"

namespace orvanto::shell {

namespace {

// The label of an item that stays, empty for the engine's own; none for an item that goes.
std::optional<std::string_view> kept_label(MenuAction action, InspectorMenu inspector) {
  using enum MenuAction;
  switch (action) {
    case Separator:
    case SpellingGuess:
      return std::string_view{};
    case CopyLink:
      return texts::MENU_COPY_LINK;
    case CopyImage:
      return texts::MENU_COPY_IMAGE;
    case CopyImageAddress:
      return texts::MENU_COPY_IMAGE_ADDRESS;
    case Copy:
      return texts::MENU_COPY;
    case Cut:
      return texts::MENU_CUT;
    case Paste:
      return texts::MENU_PASTE;
    case PasteAsPlainText:
      return texts::MENU_PASTE_AS_PLAIN_TEXT;
    case Delete:
      return texts::MENU_DELETE;
    case SelectAll:
      return texts::MENU_SELECT_ALL;
    case InsertEmoji:
      return texts::MENU_INSERT_EMOJI;
    case NoGuessesFound:
      return texts::MENU_NO_GUESSES;
    case IgnoreSpelling:
      return texts::MENU_IGNORE_SPELLING;
    case LearnSpelling:
      return texts::MENU_LEARN_SPELLING;
    case IgnoreGrammar:
      return texts::MENU_IGNORE_GRAMMAR;
    case CopyMediaAddress:
      return texts::MENU_COPY_MEDIA_ADDRESS;
    case EnterVideoFullscreen:
      return texts::MENU_VIDEO_FULLSCREEN;
    case MediaPlay:
      return texts::MENU_PLAY;
    case MediaPause:
      return texts::MENU_PAUSE;
    case Undo:
      return texts::MENU_UNDO;
    case Redo:
      return texts::MENU_REDO;
    case InspectElement:
      if (inspector == InspectorMenu::On) return texts::MENU_INSPECT;
      return std::nullopt;
    // A click follows a link in the window already; everything else here would leave the one page, open a
    // window the program never shows, download, or needs a state the menu cannot see (mute or unmute).
    case OpenLink:
    case OpenLinkInNewWindow:
    case DownloadLink:
    case OpenImageInNewWindow:
    case DownloadImage:
    case OpenFrameInNewWindow:
    case Back:
    case Forward:
    case Stop:
    case Reload:
    case InputMethods:
    case Unicode:
    case FontMenu:
    case Bold:
    case Italic:
    case Underline:
    case Outline:
    case OpenMediaInNewWindow:
    case DownloadMedia:
    case ToggleMediaControls:
    case ToggleMediaLoop:
    case MediaMute:
    case Other:
      return std::nullopt;
  }
  return std::nullopt;
}

bool edits_text(MenuAction action) {
  using enum MenuAction;
  return action == Cut || action == Copy || action == Paste || action == PasteAsPlainText || action == Delete ||
         action == SelectAll;
}

// Adds `entry`, leaving out a separator at the start or after another one.
void add(std::vector<MenuEntry>& menu, MenuEntry entry) {
  if (entry.action == MenuAction::Separator && (menu.empty() || menu.back().action == MenuAction::Separator)) {
    return;
  }
  menu.push_back(entry);
}

void add_undo_redo(std::vector<MenuEntry>& menu) {
  add(menu, {.action = MenuAction::Separator, .label = {}});
  add(menu, {.action = MenuAction::Undo, .label = texts::MENU_UNDO});
  add(menu, {.action = MenuAction::Redo, .label = texts::MENU_REDO});
  add(menu, {.action = MenuAction::Separator, .label = {}});
}

}  // namespace

std::vector<MenuEntry> context_menu(std::span<const MenuAction> items, MenuTarget target, InspectorMenu inspector) {
  std::vector<MenuEntry> menu;
  bool undo_added = target != MenuTarget::EditableField;
  for (std::size_t index = 0; index < items.size(); ++index) {
    const MenuAction action = items[index];
    // The shell's own items are added here, never taken from the engine's list.
    if (action == MenuAction::Undo || action == MenuAction::Redo) continue;
    const auto label = kept_label(action, inspector);
    if (!label) continue;
    if (!undo_added && edits_text(action)) {
      add_undo_redo(menu);
      undo_added = true;
    }
    add(menu, {.action = action, .label = *label, .engine_index = index});
  }
  if (!undo_added) add_undo_redo(menu);
  if (!menu.empty() && menu.back().action == MenuAction::Separator) menu.pop_back();
  return menu;
}

}  // namespace orvanto::shell
