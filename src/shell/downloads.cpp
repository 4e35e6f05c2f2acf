/*
 * Decides whether a download that the engine reports belongs to the studio page and may be saved,
 * and builds the texts shown or logged for its outcome. navigation_requested remembers recent
 * user-gesture requests by the hash of their address; admit checks the page and download
 * addresses, consumes a matching remembered request to treat the download as user-started, and
 * then asks the opening limit. After a download ends, judge_finished_download compares its byte
 * counts, and the text functions word the result in Russian for the bar and in English for
 * refusals.
 */
#include "shell/downloads.h"

#include <algorithm>
#include <functional>

#include "base/ascii.h"
#include "shell/download_progress.h"
#include "shell/navigation.h"
#include "shell/texts.h"

namespace orvanto::shell {

namespace {

// An http or https address of the studio host.
bool is_studio_address(std::string_view url, std::string_view studio_host) {
  // Only http and https addresses reach the navigation decision.
  if (!has_scheme(url, "https") && !has_scheme(url, "http")) return false;
  return decide_navigation(url, studio_host) == NavigationVerdict::Allow;
}

// A number with its thousands apart, as Russian writes it: "20 971 500" (with no-break spaces).
std::string grouped_digits(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes before each digit whose remaining count is a multiple of three: for "20971500",
    // before index 2 and index 5, giving "20 971 500".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += "\u00a0";
    text += digits[i];
  }
  return text;
}

}  // namespace

bool is_studio_download(std::string_view page_url, std::string_view download_url, std::string_view studio_host,
                        OtherFrames others) {
  if (!is_studio_address(page_url, studio_host)) return false;
  // A data: address names no host, so it is accepted only when no other frames are present and it
  // holds no NUL byte.
  if (has_scheme(download_url, "data"))
    return others == OtherFrames::Absent && download_url.find('\0') == std::string_view::npos;
  // A blob: address carries the origin of the document that made it: "blob:https://host:port/uuid".
  if (has_scheme(download_url, "blob")) download_url.remove_prefix(5);
  return is_studio_address(download_url, studio_host);
}

void Downloads::navigation_requested(std::string_view url, platform::Gesture gesture, Clock::time_point now) {
  // Only user gestures are remembered; at MAX_REMEMBERED the oldest entry goes, so the list stays
  // bounded.
  if (gesture != platform::Gesture::User) return;
  if (m_user_requests.size() >= MAX_REMEMBERED) m_user_requests.pop_front();
  m_user_requests.push_back({.at = now, .url_hash = std::hash<std::string_view>{}(url)});
}

DownloadVerdict Downloads::admit(std::string_view page_url, std::string_view download_url, OtherFrames others,
                                 Clock::time_point now) {
  if (!is_studio_download(page_url, download_url, m_studio_host, others)) return DownloadVerdict::Foreign;
  // Entries are appended in call order, so expired ones sit at the front and are dropped before
  // matching.
  while (!m_user_requests.empty() && now - m_user_requests.front().at >= GESTURE_WINDOW)
    m_user_requests.pop_front();
  const std::size_t hash = std::hash<std::string_view>{}(download_url);
  auto asked = std::ranges::find_if(m_user_requests, [&](const Request& r) { return r.url_hash == hash; });
  platform::Gesture gesture = platform::Gesture::Script;
  if (asked != m_user_requests.end()) {
    // The matched request is removed, so one user request turns only one download into a
    // user-started one.
    m_user_requests.erase(asked);
    gesture = platform::Gesture::User;
  }
  switch (m_limit.admit(download_url, gesture, now)) {
    case shell::OpeningLimit::Verdict::Open:
      return DownloadVerdict::Save;
    case shell::OpeningLimit::Verdict::Repeated:
      return DownloadVerdict::Repeated;
    case shell::OpeningLimit::Verdict::TooMany:
      return DownloadVerdict::TooMany;
  }
  // Reached only for a value outside the limit's three verdicts; it is refused as too many.
  return DownloadVerdict::TooMany;
}

std::string_view refusal_reason(DownloadVerdict verdict) {
  switch (verdict) {
    case DownloadVerdict::Foreign:
      return "not the studio page's";
    case DownloadVerdict::Repeated:
      return "the same download a moment ago";
    case DownloadVerdict::TooMany:
      return "too many downloads in a short time";
    case DownloadVerdict::Save:
      break;
  }
  // Save carries no reason: the empty text.
  return "";
}

DownloadEnd judge_finished_download(const FinishedDownload& finished) {
  // With no announced size, or with a download marked coded, the counts are not compared and it
  // counts as complete.
  if (finished.announced == 0 || finished.coded) return DownloadEnd::Complete;
  return finished.received == finished.announced ? DownloadEnd::Complete : DownloadEnd::CutShort;
}

std::string cut_short_reason(const FinishedDownload& finished) {
  return "cut short: " + std::to_string(finished.received) + " of " + std::to_string(finished.announced) +
         " bytes came";
}

std::string saved_text(std::string_view file_name) {
  return std::string(texts::DOWNLOAD_SAVED) + std::string(file_name);
}

std::string failed_text(std::string_view name, std::string_view reason) {
  std::string text(texts::DOWNLOAD_FAILED);
  if (name.empty()) {
    // Without a name the trailing spaces go, so the text runs straight into ": reason".
    while (text.ends_with(' '))
      text.pop_back();
  } else {
    text += "«" + std::string(name) + "»";
  }
  return text + ": " + std::string(reason);
}

std::string interrupted_text(std::string_view name, const FinishedDownload& finished) {
  std::string received = readable_size(finished.received);
  std::string announced = readable_size(finished.announced);
  // A few bytes short reads "20 МБ из 20 МБ" when rounded: then the bytes themselves say it.
  if (received == announced) {
    // For example, 20971500 and 20971520 bytes both read "20 МБ"; the exact counts show the
    // difference.
    received = grouped_digits(finished.received);
    announced = grouped_digits(finished.announced) + " " + std::string(texts::SIZE_BYTES);
  }
  return std::string(texts::DOWNLOAD_INTERRUPTED) + "«" + std::string(name) + "» (" +
         std::string(texts::DOWNLOAD_RECEIVED) + received + std::string(texts::DOWNLOAD_OF) + announced + ")" +
         std::string(texts::DOWNLOAD_TRY_AGAIN);
}

}  // namespace orvanto::shell
