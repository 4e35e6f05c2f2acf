#pragma once

#include "gtk/engine.h"

#include <memory>
#include <optional>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"
#include "gtk/window_keys.h"
#include "platform/app.h"
#include "platform/command.h"
#include "shell/page_keys.h"
#include "shell/renderer.h"
#include "shell/window_memory.h"

namespace orvanto::gtk {

class ShellApp;
class Downloads;

// A GTK window holding one web view, created from a window builder, and owned by the application. The toplevel's
// own job is here: its size and memory, the window's keys, closing when asked and coming to the front.
//
// The window owns its widgets (held until it goes) and its parts: the message area above the web view, the first
// look, the recovery, the window memory, the permission gate, the notifications, the downloads, the page's keys, its
// script dialogs, the page's life (closing, the session's end) and the bridge relay; the page view hands them the
// web view's signals. The parts end together, in the one "destroy" handler of the toplevel while the widgets are
// still alive, or in the destructor when the program ends with the window open; no part listens for the widgets
// going.
class ShellWindow final : public platform::Window {
 public:
  // Creates the window and its web view and starts loading the start URL. When the user closes the window it
  // tells `app`, which then lets it go.
  ShellWindow(ShellApp& app, platform::WindowBuilder builder);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::string_view label() const override { return m_builder.definition.label; }
  Status restore() override;
  Status show() override;
  Status focus() override;

  // Restores the window and brings it to the front with the activation `token` of a desktop service that the
  // user clicked (a notification), or with the display's current time when the token is empty.
  void bring_to_front(const std::string& token);

  WebKitWebView* web_view() const { return m_web_view.get(); }
  // What becomes of the downloads that the view starts.
  Downloads& downloads() const;

 private:
  struct Parts;

  static void on_destroy(GtkWidget* widget, gpointer self);
  // Ends the window once the page let it close; deletes `this` through the application.
  void close();
  // Undoes the watches of the toplevel's own state, close requests and end.
  void stop_watching();

  void on_key(shell::WindowKeyAction action);
  // Steps the zoom, or resets it without a step.
  void zoom(std::optional<shell::ZoomStep> step);
  void navigate(shell::PageKeyAction action);
  // Applies the window definition, fitted to the monitor; returns the minimum size that it set.
  shell::WindowSize apply_definition();
  void add_page_parts();

  ShellApp& m_app;
  platform::WindowBuilder m_builder;
  GObjectPtr<WebKitUserContentManager> m_content;
  GObjectPtr<WebKitWebView> m_web_view;
  GObjectPtr<GtkWindow> m_window;
  bool m_iconified = false;
  toolkit::WatchPtr m_state_changes;
  toolkit::WatchPtr m_close_requests;
  Connections m_connections;       // the toplevel's own signals
  std::unique_ptr<Parts> m_parts;  // none once the toplevel is destroyed
};

}  // namespace orvanto::gtk
