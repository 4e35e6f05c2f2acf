#pragma once

#include <gio/gio.h>
#include "gtk/engine.h"

#include "gtk/gobject_ptr.h"
#include "shell/context_menu.h"

namespace orvanto::gtk {

// Applies the context menu's decision (shell/context_menu.h) to the view's menus: each menu is made anew from
// the engine's items that stay, under their Russian labels, with the shell's Отменить and Повторить (the
// engine's undo and redo editing commands) in editable fields.
class ContextMenu {
 public:
  ContextMenu(WebKitWebView* view, shell::InspectorMenu inspector);
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

 private:
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);

  GObjectPtr<WebKitWebView> m_view;
  shell::InspectorMenu m_inspector;
  GObjectPtr<GSimpleAction> m_undo;
  GObjectPtr<GSimpleAction> m_redo;
};

}  // namespace orvanto::gtk
