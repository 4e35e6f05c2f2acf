#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/command.h"
#include "platform/gtk/keys.h"
#include "shell/renderer.h"
#include "shell/window_memory.h"

namespace orvanto::platform::gtk {

class DesktopNotifications;
class FirstLook;
class PageKeeper;
class PermissionGate;
class WindowDownloads;
class WindowMemory;

// Answers one request of the page script that arrived from a document of this window, whose caller `call`
// describes: the reply for the page script, or none. Never throws.
using BridgeDispatch = std::function<std::optional<std::string>(const BridgeCall& call, std::string_view request)>;

// A GTK window holding one web view, created from a window builder.
class ShellWindow final : public Window {
 public:
  // Creates the window and its web view and starts loading the start URL. `on_destroyed` runs once when the
  // toplevel is destroyed (the user closed it). `take_activation_token` gives the token of the launch that asked
  // for the window, when `focus` is called for one (empty otherwise).
  ShellWindow(WebKitWebContext* context, shell::AccelerationPolicy acceleration, WindowBuilder builder,
              BridgeDispatch dispatch, std::function<void()> on_destroyed,
              std::function<std::string()> take_activation_token);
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

  WebKitWebView* web_view() const { return m_web_view; }
  // What becomes of the downloads that the view starts; none until set.
  WindowDownloads* downloads() const { return m_downloads.get(); }
  void set_downloads(std::unique_ptr<WindowDownloads> downloads);

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_window_state_event(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  void on_key(KeyAction action);
  // Applies the window definition, fitted to the monitor; returns the minimum size that it set.
  shell::WindowSize apply_definition();
  void add_scripts();

  WindowBuilder m_builder;
  BridgeDispatch m_dispatch;
  std::function<void()> m_on_destroyed;
  std::function<std::string()> m_take_activation_token;
  GtkWindow* m_window = nullptr;  // owned by GTK's toplevel list until destroyed
  WebKitWebView* m_web_view = nullptr;
  WebKitUserContentManager* m_content = nullptr;
  bool m_iconified = false;
  std::unique_ptr<FirstLook> m_first_look;
  std::unique_ptr<PageKeeper> m_keeper;
  std::unique_ptr<WindowMemory> m_memory;
  std::unique_ptr<PermissionGate> m_permissions;
  std::unique_ptr<DesktopNotifications> m_notifications;
  std::unique_ptr<WindowDownloads> m_downloads;
};

}  // namespace orvanto::platform::gtk
