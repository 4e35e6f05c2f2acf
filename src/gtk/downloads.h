#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/log_limit.h"
#include "base/result.h"
#include "gtk/gobject_ptr.h"
#include "gtk/message_bar.h"
#include "platform/app.h"
#include "shell/downloads.h"

namespace orvanto::gtk {

// Saves the studio page's downloads of one window into the user's Downloads folder and refuses every other one.
// A download is written into a private staging folder beside its final place and moved to a free name only once
// it is complete, so a failed or cancelled download leaves nothing. A bar in the window's message area says what
// was saved (with a button that shows the folder) or that saving failed. The window ends its downloads before its
// widgets go.
class WindowDownloads {
 public:
  // Shows a folder in the file manager, at the user's request.
  using ShowFolder = std::function<Status(std::string_view folder)>;

  WindowDownloads(WebKitWebView* view, MessageArea& messages, std::string studio_host, ShowFolder show_folder);
  ~WindowDownloads();
  WindowDownloads(const WindowDownloads&) = delete;
  WindowDownloads& operator=(const WindowDownloads&) = delete;

  // Notes a navigation request of the view, with its gesture: a download that it turns into is the user's.
  void navigation_requested(std::string_view url, platform::Gesture gesture);

  // Takes a download that the view started: saves it, or cancels it before any file is made.
  void started(WebKitDownload* download);

 private:
  struct Pending {
    GObjectPtr<WebKitDownload> download;  // held until it is forgotten
    std::string name;                     // the sanitised name that the file is to get
    std::filesystem::path folder;         // the Downloads folder
    std::filesystem::path staging;        // the private folder that the engine writes into, once decided
    std::string failure;                  // why it failed, once it did
  };

  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);

  void forget(WebKitDownload* download);
  void show_saved(const std::filesystem::path& file);
  void show_failure(const std::string& name, const std::string& reason);
  void show_bar(GtkMessageType type, const std::string& text, bool with_folder_button);
  void bar_response(BarResponse response);

  GObjectPtr<WebKitWebView> m_view;
  ShowFolder m_show_folder;
  shell::DownloadGate m_gate;
  std::map<WebKitDownload*, Pending> m_pending;
  MessageBar m_bar;
  std::filesystem::path m_saved_folder;  // what the bar's button shows
  guint m_hide_source = 0;
  LogLimit m_log_limit;
};

// Hands each download of `context` to the downloads of the window whose view started it (`find` answers nullptr
// for a view of no window); a download of no window is cancelled.
void route_downloads(WebKitWebContext* context, std::function<WindowDownloads*(WebKitWebView* view)> find);

}  // namespace orvanto::gtk
