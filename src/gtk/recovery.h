#pragma once

#include "gtk/engine.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/message_bar.h"
#include "gtk/signals.h"
#include "platform/app.h"
#include "shell/recovery.h"

namespace orvanto::gtk {

// The bound of a studio load: shell::Recovery::LOAD_BOUND, unless a test build shortens it (shell/test_settings.h).
std::chrono::milliseconds studio_load_bound();

// Keeps the studio page on screen: a failed load shows the boot page's failure screen and tries again by
// itself (at once when the network changes); a dead page process is reloaded, unless it keeps dying; a hung page
// gets a message bar that offers a reload. The failure screen's bar offers a retry and the way to the start page. The
// bar goes into the window's message area. The window ends its recovery before its widgets go.
class Recovery {
 public:
  // `studio_url` is what a retry loads when no other studio address failed; a studio load without a response
  // within `load_bound` times out; `on_page_ended` (may be empty) hears of every page process that ended.
  Recovery(WebKitWebView* view, MessageArea& messages, std::string studio_url, std::chrono::milliseconds load_bound,
           platform::PageEndedHook on_page_ended);
  ~Recovery();
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

  // The reload keys: while the studio is unreachable they try it again now; while the page hangs its process is
  // ended and the page loaded afresh; otherwise the page reloads.
  void reload(shell::ReloadCache cache);
  // Alt+Home: loads the studio's start page, wherever the window is (a hung page's process is ended first).
  void go_home();

  // A script dialog of the page came up, or the user answered it: while it waits, the page is not hung.
  void dialog_opened();
  void dialog_closed();

  // A navigation of any frame that the window's policy allowed: whether its load may be made again.
  void navigation_allowed(WebKitNavigationAction* action);

  // The view's loads, from the window's handlers. `load_failed` answers whether the failure was taken care of;
  // false leaves it to the engine's own error page.
  void load_changed(WebKitLoadEvent event);
  bool load_failed(const char* uri, const GError* error);
  // A load failed on the server's certificate (answers as `load_failed`), the page process's responsiveness
  // changed, or the page process ended, from the page view.
  bool tls_failed(const char* uri, GTlsCertificateFlags errors);
  void responsiveness_changed();
  void process_ended(WebKitWebProcessTerminationReason reason);

  // The life of the page process now serving the window (see `BridgeCall::page`).
  std::uint64_t page() const { return m_page; }

 private:
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static gboolean on_retry_timer(gpointer self);
  static gboolean on_load_timer(gpointer self);

  // Hands `event` to the decisions and carries out what they answer. Returns false when the engine is to show
  // its own error page. Never throws.
  bool handle(const shell::RecoveryEvent& event);
  void apply(const shell::RecoveryEffect& effect);
  void show_bar(shell::Bar bar);
  void cancel_retry();
  void stop_load_timer();
  bool responsive() const;

  GObjectPtr<WebKitWebView> m_view;
  shell::Recovery m_recovery;
  MessageBar m_bar;
  GNetworkMonitor* m_network = nullptr;  // the default monitor, watched from the first failure on
  Connections m_connections;
  guint m_retry_source = 0;
  guint m_load_source = 0;
  platform::PageEndedHook m_on_page_ended;
  std::uint64_t m_page;
};

}  // namespace orvanto::gtk
