#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "shell/frame_origins.h"
#include "shell/opener.h"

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

// What the engine says of a download that it reports finished: how many bytes came, and how many the response
// announced.
struct FinishedDownload {
  std::uint64_t received = 0;
  std::uint64_t announced = 0;  // 0: the response did not say (no Content-Length)
  // Whether the body came under a content coding (its Content-Encoding names one): the announced length then
  // counts the coded bytes, and the engine writes them decoded.
  bool coded = false;
};

enum class DownloadEnd {
  Complete,  // saved under its name
  CutShort,  // a failure, however the engine reported it: the file is not what the server announced
};

// How a download that the engine reports finished ended. A server that speaks HTTP/1.0, or a proxy, may close the
// connection before the body's announced end, and the engine takes the close for the end: every byte that was
// announced must have come, no fewer and no more. Where the response announced no length, or one of coded bytes,
// there is nothing to count against, and the download is complete as reported.
DownloadEnd judge_finished_download(const FinishedDownload& finished);

// For the log line of a download cut short: "cut short: 7340025 of 20971520 bytes came".
std::string cut_short_reason(const FinishedDownload& finished);

// How long the bar says what became of a download; the file stays where the bar said.
inline constexpr std::chrono::seconds OUTCOME_BAR_TIME{20};

// The bar's texts: the file `file_name` was saved; saving the download `name` (empty: not known yet) failed for
// `reason`; the download `name` was cut short, and may be tried again.
std::string saved_text(std::string_view file_name);
std::string failed_text(std::string_view name, std::string_view reason);
std::string interrupted_text(std::string_view name, const FinishedDownload& finished);

}  // namespace orvanto::shell
