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
  // The engine's "context-menu" signal, without the event that the 4.1 API also passes.
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                  gpointer self);
#if !GTK_CHECK_VERSION(4, 0, 0)
  static gboolean on_context_menu_with_event(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* /*event*/,
                                             WebKitHitTestResult* hit, gpointer self) {
    return on_context_menu(view, menu, hit, self);
  }
#endif

  GObjectPtr<WebKitWebView> m_view;
  shell::InspectorMenu m_inspector;
  GObjectPtr<GSimpleAction> m_undo;
  GObjectPtr<GSimpleAction> m_redo;
};

}  // namespace orvanto::gtk
