#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "shell/opener.h"
#include "shell/frame_origins.h"

// Which downloads of the window are saved. The studio page may hand the user files (a report as PDF, an export of
// its data); nothing else may put files on the user's disk, and a page may not flood the Downloads folder on its
// own, just as it may not flood the desktop with openings.
namespace orvanto::shell {

enum class DownloadVerdict {
  Save,      // saved into the Downloads folder
  Foreign,   // not the studio page's download: cancelled
  Repeated,  // the same address a moment ago, without the user: cancelled
  TooMany,   // too many downloads in a short time without the user: cancelled
};

// Whether a download is the studio page's own: the window shows a studio page (http or https on `studio_host`),
// and the download's address is one of the studio host's too, or a blob: address of the studio's origin (which
// only a document of that origin can make), or a data: address while `others` says that the page holds no frame
// of another origin. Any document can make a data: address, a sandboxed or a data: frame as well as the studio,
// and the engine does not say which frame started a download.
bool is_studio_download(std::string_view page_url, std::string_view download_url, std::string_view studio_host,
                        OtherFrames others);

// Admits the window's downloads. The engine does not say whether a download came from the user; the navigation
// that became the download does. So the window notes every navigation request with its gesture, and a download
// of an address that the user asked for a moment ago counts as the user's; other downloads are capped as
// openings without a gesture are.
class Downloads {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a user's navigation request stays good for the download that it turns into (the server may take a
  // while to answer), and how many such requests are remembered.
  static constexpr std::chrono::seconds GESTURE_WINDOW{10};
  static constexpr std::size_t MAX_REMEMBERED = 16;

  explicit Downloads(std::string studio_host) : m_studio_host(std::move(studio_host)) {}

  // Notes a navigation request of the window's pages.
  void navigation_requested(std::string_view url, platform::Gesture gesture, Clock::time_point now);

  // Judges the download of `download_url` that the page at `page_url`, which holds frames of other origins as
  // `others` says, started at `now`. A user's request is good for one download only.
  DownloadVerdict admit(std::string_view page_url, std::string_view download_url, OtherFrames others,
                        Clock::time_point now);

 private:
  struct Request {
    Clock::time_point at;
    std::size_t url_hash;  // addresses can be long (data: addresses); a collision only lets one download through
  };
  std::string m_studio_host;
  std::deque<Request> m_user_requests;
  shell::OpeningLimit m_limit;
};

// Why a download was cancelled, for standard error; empty for Save.
std::string_view refusal_reason(DownloadVerdict verdict);

}  // namespace orvanto::shell
