#pragma once

#include "gtk/engine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/log_limit.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "gtk/gobject_ptr.h"
#include "gtk/message_bar.h"
#include "platform/app.h"
#include "shell/download_progress.h"
#include "shell/downloads.h"

namespace orvanto::gtk {

// Saves the studio page's downloads of one window into the user's Downloads folder and refuses every other one.
// A download is written into a private staging folder beside its final place and moved to a free name only once
// it is complete, so a failed or cancelled download leaves nothing. From its first byte a bar over the bottom of
// the page (which keeps its size) shows the download's name and progress with a button that cancels it; then
// what was saved (with a button that shows the file in its folder) or that saving failed (a download that the
// server cut short too). Where the file manager cannot show the file, the bar says so and offers to open its
// folder. The window ends its downloads before its widgets go.
class Downloads {
 public:
  // Shows a saved file in the file manager, at the user's request made by an input event at `event_time`; calls
  // `failed` later on the main thread when the file manager cannot.
  using ShowFile = std::function<void(const std::filesystem::path& file, std::uint32_t event_time,
                                      std::function<void(const std::string& reason)> failed)>;
  // Opens a folder as the desktop opens any folder, at the user's request.
  using OpenFolder = std::function<Status(const std::filesystem::path& folder)>;

  // `frames` (the permission gate's, which outlives this) says whether the page holds frames of other origins.
  Downloads(WebKitWebView* view, MessageArea& messages, std::string studio_host, const shell::FrameOrigins& frames,
            ShowFile show_file, OpenFolder open_folder);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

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
    UniqueFd staging_claim;               // marks `staging` as in use while it is held
    std::string failure;                  // why it failed, once it did
    bool cancelled = false;               // by the user, from the bar
  };

  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_received_data(WebKitDownload* download, guint64 length, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);

  void forget(WebKitDownload* download);
  void show_running(WebKitDownload* download, const std::string& name);
  void show_progress();
  void stop_progress();
  void show_saved(const std::filesystem::path& file);
  void show_folder_offer(const std::filesystem::path& file);
  void show_outcome(GtkMessageType type, const std::string& text, std::optional<std::string_view> button);
  void bar_response(BarResponse response);

  GObjectPtr<WebKitWebView> m_view;
  ShowFile m_show_file;
  OpenFolder m_open_folder;
  shell::Downloads m_gate;
  const shell::FrameOrigins& m_frames;
  std::map<WebKitDownload*, Pending> m_pending;
  MessageBar m_bar;
  WebKitDownload* m_running = nullptr;  // the download whose progress the bar shows, while it runs
  shell::ProgressPace m_pace;
  guint m_progress_source = 0;         // the bar's next change, when a piece came too soon after the last
  std::filesystem::path m_saved_file;  // what the bar's button shows
  enum class Offer { Nothing, ShowFile, OpenFolder };
  Offer m_offer = Offer::Nothing;  // what the bar's button does once no download runs
  // Lets the file manager's late answer know whether the downloads are still there.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  guint m_hide_source = 0;
  LogLimit m_log_limit;
};

// Hands each download that `reporter` (compat::download_reporter) reports to the downloads of the window whose view
// started it (`find` answers nullptr for a view of no window); a download of no window is cancelled.
void route_downloads(GObject* reporter, std::function<Downloads*(WebKitWebView* view)> find);

}  // namespace orvanto::gtk
