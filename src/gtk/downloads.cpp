#include "gtk/downloads.h"

#include "gtk/compat.h"
#include "gtk/signals.h"

#include <system_error>
#include <thread>
#include <utility>

#include "base/log.h"
#include "base/no_throw.h"
#include "os/download_file.h"
#include "os/system.h"
#include "shell/download_name.h"
#include "shell/show_in_folder.h"
#include "shell/texts.h"

namespace orvanto::gtk {

namespace {

std::string request_uri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// A page can start downloads without end: the lines about them are cut and limited.
void refuse(WebKitDownload* download, std::string_view reason, LogLimit& log_limit) {
  auto line = log_limit.admit("download refused",
                              "download refused: " + logged_address(request_uri(download)) + ": " + std::string(reason),
                              LogLimit::Clock::now());
  if (line) log_line(*line);
  webkit_download_cancel(download);
}

// What the engine says of the download that it reports finished. The body's coding is read from the response's
// headers: the announced length counts coded bytes, the file gets them decoded.
shell::FinishedDownload finished_download(WebKitDownload* download) {
  shell::FinishedDownload finished{.received = webkit_download_get_received_data_length(download)};
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response == nullptr) return finished;
  finished.announced = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* coding = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  finished.coded = coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0;
  return finished;
}

}  // namespace

Downloads::Downloads(WebKitWebView* view, MessageArea& messages, std::string studio_host,
                     const shell::FrameOrigins& frames, ShowFile show_file, OpenFolder open_folder)
    : m_view(hold(view)),
      m_show_file(std::move(show_file)),
      m_open_folder(std::move(open_folder)),
      m_gate(std::move(studio_host)),
      m_frames(frames),
      m_bar(messages, BarPlace::OverPage, BarClose::Offered, [this](BarResponse response) { bar_response(response); }) {
  // What a copy that was killed in the middle of a download left in the Downloads folder goes, on a thread of its
  // own: the folder may be large or slow, and the window does not wait for it.
  try {
    std::thread([] {
      // Nothing throws out of the thread; what is left waits for the next start.
      no_throw([] {
        auto folder = os::downloads_directory();
        if (folder.has_value()) os::remove_abandoned_download_staging(*folder);
      });
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the folders wait for the next start.
  }
}

Downloads::~Downloads() {
  if (m_hide_source != 0) g_source_remove(m_hide_source);
  stop_progress();
  // Downloads still running when the window goes end with it, and leave nothing behind.
  auto pending = std::exchange(m_pending, {});
  for (auto& [download, state] : pending) {
    g_signal_handlers_disconnect_by_data(download, this);
    webkit_download_cancel(download);
    if (!state.staging.empty()) os::discard_download_staging(state.staging);
  }
}

void Downloads::navigation_requested(std::string_view url, platform::Gesture gesture) {
  m_gate.navigation_requested(url, gesture, shell::Downloads::Clock::now());
}

void Downloads::started(WebKitDownload* download) {
  const char* page = webkit_web_view_get_uri(m_view.get());
  auto verdict = m_gate.admit(page != nullptr ? page : "", request_uri(download), m_frames.other_frames(),
                              shell::Downloads::Clock::now());
  if (verdict != shell::DownloadVerdict::Save) {
    refuse(download, shell::refusal_reason(verdict), m_log_limit);
    return;
  }
  m_pending.emplace(
      download,
      Pending{.download = hold(download), .name = {}, .folder = {}, .staging = {}, .staging_claim = {}, .failure = {}});
  g_signal_connect(download, "decide-destination", G_CALLBACK(guarded<&Downloads::on_decide_destination>), this);
  g_signal_connect(download, "failed", G_CALLBACK(guarded<&Downloads::on_failed>), this);
  g_signal_connect(download, "received-data", G_CALLBACK(guarded<&Downloads::on_received_data>), this);
  g_signal_connect(download, "finished", G_CALLBACK(guarded<&Downloads::on_finished>), this);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  auto it = downloads->m_pending.find(download);
  if (it == downloads->m_pending.end()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  Pending& state = it->second;
  const bool decided = no_throw(false, [&] {
    state.name = shell::sanitize_download_name(suggested != nullptr ? suggested : "");
    auto folder = os::downloads_directory();
    auto staging = folder.has_value() ? os::create_download_staging(*folder)
                                      : Result<os::DownloadStaging>(std::unexpected(folder.error()));
    if (!staging.has_value()) {
      state.failure = staging.error();
      webkit_download_cancel(download);  // "failed" follows, and reports it
      return true;
    }
    state.folder = *folder;
    state.staging = staging->folder;
    state.staging_claim = std::move(staging->claim);
    std::string file = (state.staging / std::string(os::STAGED_FILE_NAME)).string();
    if (!compat::set_download_destination(download, file.c_str())) {
      state.failure = "no file address for " + file;
      webkit_download_cancel(download);
      return true;
    }
    downloads->show_running(download, state.name);
    return true;
  });
  if (!decided) {
    // The download is dropped, and its staging folder with it.
    state.failure = "internal error";
    webkit_download_cancel(download);
  }
  return TRUE;
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  auto it = downloads->m_pending.find(download);
  if (it == downloads->m_pending.end()) return;
  // "finished" follows and cleans up; a failure of our own making keeps its own reason, a cancel by the user is
  // no failure.
  if (!it->second.failure.empty()) return;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) && it->second.cancelled)
    return;
  it->second.failure = error != nullptr ? error->message : "unknown error";
}

// A piece came. The bar follows at once when it may; otherwise once the interval is over, so that the last piece
// before a pause (a slow server) is shown too.
void Downloads::on_received_data(WebKitDownload* download, guint64, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  if (download != downloads->m_running || downloads->m_progress_source != 0) return;
  if (downloads->m_pace.admit(shell::ProgressPace::Clock::now())) {
    no_throw([&] { downloads->show_progress(); });  // when it throws, the bar shows the next piece
    return;
  }
  downloads->m_progress_source = add_timeout(shell::ProgressPace::INTERVAL, [downloads] {
    downloads->m_progress_source = 0;
    downloads->m_pace.admit(shell::ProgressPace::Clock::now());
    downloads->show_progress();
  });
}

void Downloads::on_finished(WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  auto it = downloads->m_pending.find(download);
  if (it == downloads->m_pending.end()) return;
  Pending state = std::move(it->second);
  downloads->forget(download);
  const bool on_bar = downloads->m_running == download;
  if (on_bar) downloads->stop_progress();
  no_throw([&] {
    if (state.cancelled && state.failure.empty()) {
      if (!state.staging.empty()) os::discard_download_staging(state.staging);
      log_line("download cancelled: " + state.name);
      if (on_bar) downloads->m_bar.hide();
      return;
    }
    std::string bar_text;
    if (state.failure.empty() && !state.staging.empty()) {
      // The engine may report a download finished that the server cut short: it never gets its name.
      const shell::FinishedDownload finished = finished_download(download);
      if (shell::judge_finished_download(finished) == shell::DownloadEnd::CutShort) {
        state.failure = shell::cut_short_reason(finished);
        bar_text = shell::interrupted_text(state.name, finished);
      } else {
        auto placed = os::place_download(state.staging, state.folder, [&](unsigned number) {
          return shell::numbered_download_name(state.name, number);
        });
        if (placed.has_value()) {
          log_line("download saved: " + placed->string());
          downloads->show_saved(*placed);
          return;
        }
        state.failure = placed.error();
      }
    }
    if (!state.staging.empty()) os::discard_download_staging(state.staging);
    if (state.failure.empty()) state.failure = "unknown error";
    auto line = downloads->m_log_limit.admit("download failed", "download failed: " + state.name + ": " + state.failure,
                                             LogLimit::Clock::now());
    if (line) log_line(*line);
    if (bar_text.empty()) bar_text = shell::failed_text(state.name, state.failure);
    downloads->m_offer = Offer::Nothing;
    downloads->show_outcome(GTK_MESSAGE_ERROR, bar_text, std::nullopt);
  });
}

void Downloads::forget(WebKitDownload* download) {
  auto node = m_pending.extract(download);
  if (!node.empty()) g_signal_handlers_disconnect_by_data(download, this);
}

void Downloads::stop_progress() {
  m_running = nullptr;
  if (m_progress_source != 0) g_source_remove(m_progress_source);
  m_progress_source = 0;
}

// The bar follows the download that started last; it stays while that one runs.
void Downloads::show_running(WebKitDownload* download, const std::string& name) {
  stop_progress();
  m_running = download;
  m_pace = {};
  if (m_hide_source != 0) g_source_remove(m_hide_source);
  m_hide_source = 0;
  m_bar.show(GTK_MESSAGE_INFO, "", shell::texts::BUTTON_CANCEL);
  auto progress = shell::download_progress(name, 0, 0);
  m_bar.show_progress(progress.text, 0.0);
}

void Downloads::show_progress() {
  auto it = m_pending.find(m_running);
  if (it == m_pending.end()) return;
  WebKitURIResponse* response = webkit_download_get_response(m_running);
  const guint64 total = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  auto progress = shell::download_progress(it->second.name, webkit_download_get_received_data_length(m_running), total);
  m_bar.show_progress(progress.text, progress.fraction);
}

void Downloads::show_saved(const std::filesystem::path& file) {
  m_saved_file = file;
  m_offer = Offer::ShowFile;
  show_outcome(GTK_MESSAGE_INFO, shell::saved_text(file.filename().string()), shell::texts::BUTTON_SHOW_IN_FOLDER);
}

void Downloads::show_folder_offer(const std::filesystem::path& file) {
  if (m_running != nullptr) return;  // a new download has the bar
  m_saved_file = file;
  m_offer = Offer::OpenFolder;
  show_outcome(GTK_MESSAGE_WARNING, shell::file_not_shown_text(file.filename().string()),
               shell::texts::BUTTON_OPEN_FOLDER);
}

void Downloads::show_outcome(GtkMessageType type, const std::string& text, std::optional<std::string_view> button) {
  m_bar.show(type, text, button);
  if (m_hide_source != 0) g_source_remove(m_hide_source);
  m_hide_source = add_timeout(shell::OUTCOME_BAR_TIME, [this] {
    m_hide_source = 0;
    m_bar.hide();
  });
}

// The button cancels the running download, or shows the saved file; the close button hides the bar (a running
// download goes on).
void Downloads::bar_response(BarResponse response) {
  if (response == BarResponse::Button && m_running != nullptr) {
    auto it = m_pending.find(m_running);
    if (it != m_pending.end()) {
      it->second.cancelled = true;
      webkit_download_cancel(it->first);  // "failed" and "finished" follow, and clean up
    }
    return;
  }
  m_bar.hide();
  if (response != BarResponse::Button) return;
  if (m_offer == Offer::OpenFolder && m_open_folder) {
    const std::filesystem::path folder = m_saved_file.parent_path();
    auto opened = m_open_folder(folder);
    if (opened.has_value()) return;
    log_line("could not open the downloads folder: " + opened.error());
    m_offer = Offer::Nothing;
    show_outcome(GTK_MESSAGE_ERROR, shell::folder_not_opened_text(folder.filename().string()), std::nullopt);
    return;
  }
  if (m_offer != Offer::ShowFile || !m_show_file) return;
  m_show_file(m_saved_file, m_bar.response_time(),
              [this, alive = std::weak_ptr<bool>(m_alive), file = m_saved_file](const std::string&) {
                if (!alive.expired()) show_folder_offer(file);
              });
}

void route_downloads(GObject* reporter, std::function<Downloads*(WebKitWebView* view)> find) {
  struct Route {
    std::function<Downloads*(WebKitWebView*)> find;
    LogLimit log_limit;  // for downloads of no window, which nothing in the program starts
  };
  g_signal_connect_data(
      reporter, "download-started", G_CALLBACK(+[](GObject*, WebKitDownload* download, gpointer data) {
        auto* route = static_cast<Route*>(data);
        const bool taken = no_throw(false, [&] {
          Downloads* downloads = route->find(webkit_download_get_web_view(download));
          if (downloads != nullptr) downloads->started(download);
          return downloads != nullptr;
        });
        if (!taken) refuse(download, "of no window", route->log_limit);
      }),
      new Route{.find = std::move(find), .log_limit = {}},
      [](gpointer data, GClosure*) { delete static_cast<Route*>(data); }, GConnectFlags{});
}

}  // namespace orvanto::gtk
