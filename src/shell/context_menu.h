#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// The page's context menu for a one-page program: what of the engine's menu stays, under which Russian label,
// and the undo and redo items of editable fields.
namespace orvanto::shell {

// The engine's stock menu items, and the items of the shell's own.
enum class MenuAction {
  Separator,
  OpenLink,
  OpenLinkInNewWindow,
  DownloadLink,
  CopyLink,
  OpenImageInNewWindow,
  DownloadImage,
  CopyImage,
  CopyImageAddress,
  OpenFrameInNewWindow,
  Back,
  Forward,
  Stop,
  Reload,
  Copy,
  Cut,
  Paste,
  PasteAsPlainText,
  Delete,
  SelectAll,
  InputMethods,
  Unicode,
  InsertEmoji,
  SpellingGuess,
  NoGuessesFound,
  IgnoreSpelling,
  LearnSpelling,
  IgnoreGrammar,
  FontMenu,
  Bold,
  Italic,
  Underline,
  Outline,
  InspectElement,
  OpenMediaInNewWindow,
  DownloadMedia,
  CopyMediaAddress,
  ToggleMediaControls,
  ToggleMediaLoop,
  EnterVideoFullscreen,
  MediaPlay,
  MediaPause,
  MediaMute,
  Undo,
  Redo,
  Other,  // an item that the engine added and this list does not know yet
};

// Whether the web inspector is on (the support switch).
enum class InspectorMenu { Off, On };
// Whether the menu is for an editable field.
enum class MenuTarget { Page, EditableField };

// One item of the menu to show: the engine's item at `engine_index` (none for the shell's undo, redo and
// separators), with `label`, or with the engine's own label when `label` is empty (the suggestions of the
// spelling dictionary are words, not labels).
struct MenuEntry {
  MenuAction action;
  std::string_view label;
  static constexpr std::size_t NO_INDEX = static_cast<std::size_t>(-1);
  std::size_t engine_index = NO_INDEX;

  bool operator==(const MenuEntry&) const = default;
};

// The menu to show for the engine's `items`, in their order. Navigation (back, forward, stop, reload), new
// windows, downloads, the text-format and input-method submenus and the media toggles whose label depends on a
// state that the menu cannot see are left out; the inspector stays only with the support switch; an item
// unknown to this list is left out too. An editable field gets Отменить and Повторить before its edit items.
// Separators never lead, trail or double.
std::vector<MenuEntry> context_menu(std::span<const MenuAction> items, MenuTarget target, InspectorMenu inspector);

}  // namespace orvanto::shell
