#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/recovery.h"

namespace orvanto::platform::gtk {

// Keeps the studio page on screen: a failed load shows the boot page's failure screen and tries again by
// itself (at once when the network changes); a dead page process is reloaded, unless it keeps dying; a hung page
// gets a message bar that offers a reload. The message bar goes above the web view in `box`.
class PageKeeper {
 public:
  // `studio_url` is what a retry loads when no other studio address failed.
  PageKeeper(WebKitWebView* view, GtkBox* box, std::string studio_url);
  ~PageKeeper();
  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;

  // The reload keys: while the studio is unreachable they try it again now; while the page hangs its process is
  // ended and the page loaded afresh; otherwise the page reloads.
  enum class Cache { Use, Bypass };
  void reload(Cache cache);

 private:
  enum class Bar { Hidden, Unreachable, Hung };

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error,
                                 gpointer self);
  static gboolean on_tls_failed(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsive_changed(GObject* view, GParamSpec* spec, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static void on_bar_response(GtkInfoBar* bar, int response, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  void apply(const RecoveryStep& step, const std::string& address);
  void show_failure(const std::string& log);
  void load_studio();
  void retry_now();
  void cancel_retry();
  void make_bar();
  void show_bar(Bar bar);
  std::string studio_address() const;

  WebKitWebView* m_view;
  GtkBox* m_box;  // holds the web view, and the bar above it once it is needed
  std::string m_studio_url;
  StudioRecovery m_recovery;
  GtkInfoBar* m_bar = nullptr;
  GtkLabel* m_bar_text = nullptr;
  GtkWidget* m_bar_button = nullptr;
  Bar m_shown = Bar::Hidden;
  GNetworkMonitor* m_network = nullptr;  // the default monitor, watched from the first failure on
  guint m_retry_source = 0;
  std::string m_committed;                   // the address of the document on screen
  std::string m_failed_address;              // the studio address that a retry loads
  std::optional<std::string> m_failure_log;  // the text for the failure screen while it is wanted
  bool m_failure_page_ready = false;         // the boot page is on screen and its script has run
};

}  // namespace orvanto::platform::gtk
