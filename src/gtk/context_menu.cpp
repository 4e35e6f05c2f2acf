/*
 * Rebuilds each context menu the web engine offers in a view, following the shell's decision. The
 * signal handler turns the engine's items into shell actions through menu_action and asks
 * shell::context_menu which entries to show for a page or an editable field. It then empties the
 * menu and refills it with separators, engine items (reused as they are or relabelled), and two
 * actions of its own that run the view's undo and redo editing commands. Those two actions are
 * built once per ContextMenu and reused by every menu.
 */
#include "gtk/context_menu.h"

#include "gtk/signals.h"

#include <string>
#include <vector>

#include "base/no_throw.h"

namespace orvanto::gtk {

namespace {

using shell::MenuAction;

// Maps one engine item to the shell's action by its stock action; any stock action not listed,
// custom items included, becomes Other.
MenuAction menu_action(WebKitContextMenuItem* item) {
  // Separators are recognised before the stock action is read, so they never fall through to
  // Other.
  if (webkit_context_menu_item_is_separator(item)) return MenuAction::Separator;
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return MenuAction::OpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return MenuAction::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return MenuAction::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return MenuAction::CopyLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return MenuAction::OpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return MenuAction::DownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return MenuAction::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return MenuAction::CopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return MenuAction::OpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return MenuAction::Back;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return MenuAction::Forward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return MenuAction::Stop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return MenuAction::Reload;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MenuAction::Copy;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MenuAction::Cut;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return MenuAction::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return MenuAction::PasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return MenuAction::Delete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MenuAction::SelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return MenuAction::InputMethods;
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return MenuAction::Unicode;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return MenuAction::InsertEmoji;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return MenuAction::SpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return MenuAction::NoGuessesFound;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return MenuAction::IgnoreSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return MenuAction::LearnSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return MenuAction::IgnoreGrammar;
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
      return MenuAction::FontMenu;
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
      return MenuAction::Bold;
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
      return MenuAction::Italic;
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
      return MenuAction::Underline;
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return MenuAction::Outline;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return MenuAction::InspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    // Video and audio share one shell action each, so the shell treats both media kinds alike.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
      return MenuAction::OpenMediaInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return MenuAction::DownloadMedia;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return MenuAction::CopyMediaAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
      return MenuAction::ToggleMediaControls;
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
      return MenuAction::ToggleMediaLoop;
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
      return MenuAction::EnterVideoFullscreen;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
      return MenuAction::MediaPlay;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
      return MenuAction::MediaPause;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return MenuAction::MediaMute;
    default:
      return MenuAction::Other;
  }
}

// What one of the menu's editing actions does: an editing command in the view.
struct EditingCommand {
  WebKitWebView* view;  // outlives the action: the window's parts end before its widgets
  // One of the engine's editing command names, kept as a pointer and not copied.
  const char* command;
};

// Handles "activate"; data is the EditingCommand given when the handler was connected.
void on_editing_action(GSimpleAction*, GVariant*, gpointer data) {
  const auto* target = static_cast<EditingCommand*>(data);
  webkit_web_view_execute_editing_command(target->view, target->command);
}

GObjectPtr<GSimpleAction> editing_action(WebKitWebView* view, const char* name, const char* command) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
  // Each action gets its own heap EditingCommand, deleted by the destroy notify when the handler
  // goes with the action.
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(guarded<&on_editing_action>), new EditingCommand{view, command},
      [](gpointer data, GClosure*) { delete static_cast<EditingCommand*>(data); }, GConnectFlags{});
  return action;
}

}  // namespace

// The view is held so that it is still valid when the destructor disconnects from it.
ContextMenu::ContextMenu(WebKitWebView* view, shell::InspectorMenu inspector)
    : m_view(hold(view)),
      m_inspector(inspector),
      m_undo(editing_action(view, "undo", WEBKIT_EDITING_COMMAND_UNDO)),
      m_redo(editing_action(view, "redo", WEBKIT_EDITING_COMMAND_REDO)) {
#if GTK_CHECK_VERSION(4, 0, 0)
  // GTK 4 builds get the signal without an event argument; GTK 3 builds go through the wrapper
  // that drops it, and both reach on_context_menu with this as data.
  g_signal_connect(view, "context-menu", G_CALLBACK(guarded<&ContextMenu::on_context_menu>), this);
#else
  g_signal_connect(view, "context-menu", G_CALLBACK(guarded<&ContextMenu::on_context_menu_with_event>), this);
#endif
}

ContextMenu::~ContextMenu() {
  // Disconnecting by this pointer removes the handler from the constructor, so the engine never
  // calls into a destroyed ContextMenu.
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
}

gboolean ContextMenu::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                      gpointer data) {
  auto* self = static_cast<ContextMenu*>(data);
  // When something throws, no menu rather than the engine's whole one.
  return no_throw(TRUE, [&]() -> gboolean {
    // The engine's items, held while the menu is made anew.
    std::vector<GObjectPtr<WebKitContextMenuItem>> engine_items;
    // Parallel to engine_items: actions[i] describes engine_items[i], and a shown entry's
    // engine_index points into both.
    std::vector<MenuAction> actions;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
      auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
      // Each item is held because remove_all drops the menu's references, which could otherwise
      // free items still to be reused or read below.
      engine_items.push_back(hold(entry));
      actions.push_back(menu_action(entry));
    }
    // A right click in a text field gives EditableField; anywhere else gives Page.
    const auto target =
        webkit_hit_test_result_context_is_editable(hit) ? shell::MenuTarget::EditableField : shell::MenuTarget::Page;
    const auto shown = shell::context_menu(actions, target, self->m_inspector);
    webkit_context_menu_remove_all(menu);
    for (const auto& entry : shown) {
      // A NUL-terminated copy, since the engine calls below take a C string.
      const std::string label(entry.label);
      WebKitContextMenuItem* item = nullptr;
      if (entry.action == MenuAction::Separator) {
        item = webkit_context_menu_item_new_separator();
      } else if (entry.action == MenuAction::Undo || entry.action == MenuAction::Redo) {
        GSimpleAction* action = entry.action == MenuAction::Undo ? self->m_undo.get() : self->m_redo.get();
        // The shared action gets a new item under the shell's label, so choosing it runs the
        // view's undo or redo.
        item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), label.c_str(), nullptr);
      } else if (entry.label.empty()) {
        item = engine_items[entry.engine_index].get();  // appended with a reference of the menu's own
      } else {
        // A relabelled item is new, built from the engine item's stock action, so it keeps the
        // engine's behaviour under the shell's label.
        item = webkit_context_menu_item_new_from_stock_action_with_label(
            webkit_context_menu_item_get_stock_action(engine_items[entry.engine_index].get()), label.c_str());
      }
      // Items go in the shell's order. For example, engine items Copy, Separator, Paste and a
      // shown entry with engine_index 2 and no label put the engine's own Paste item back.
      webkit_context_menu_append(menu, item);
    }
    // An empty menu is not shown at all.
    return shown.empty() ? TRUE : FALSE;
  });
}

}  // namespace orvanto::gtk
