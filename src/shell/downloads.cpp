#include "shell/downloads.h"

#include <algorithm>
#include <functional>

#include "base/ascii.h"
#include "shell/navigation.h"

namespace orvanto::shell {

namespace {

// An http or https address of the studio host.
bool is_studio_address(std::string_view url, std::string_view studio_host) {
  if (!has_scheme(url, "https") && !has_scheme(url, "http")) return false;
  return decide_navigation(url, studio_host) == NavigationVerdict::Allow;
}

}  // namespace

bool is_studio_download(std::string_view page_url, std::string_view download_url, std::string_view studio_host,
                        OtherFrames others) {
  if (!is_studio_address(page_url, studio_host)) return false;
  if (has_scheme(download_url, "data"))
    return others == OtherFrames::Absent && download_url.find('\0') == std::string_view::npos;
  // A blob: address carries the origin of the document that made it: "blob:https://host:port/uuid".
  if (has_scheme(download_url, "blob")) download_url.remove_prefix(5);
  return is_studio_address(download_url, studio_host);
}

void Downloads::navigation_requested(std::string_view url, platform::Gesture gesture, Clock::time_point now) {
  if (gesture != platform::Gesture::User) return;
  if (m_user_requests.size() >= MAX_REMEMBERED) m_user_requests.pop_front();
  m_user_requests.push_back({.at = now, .url_hash = std::hash<std::string_view>{}(url)});
}

DownloadVerdict Downloads::admit(std::string_view page_url, std::string_view download_url, OtherFrames others,
                                 Clock::time_point now) {
  if (!is_studio_download(page_url, download_url, m_studio_host, others)) return DownloadVerdict::Foreign;
  while (!m_user_requests.empty() && now - m_user_requests.front().at >= GESTURE_WINDOW)
    m_user_requests.pop_front();
  const std::size_t hash = std::hash<std::string_view>{}(download_url);
  auto asked = std::ranges::find_if(m_user_requests, [&](const Request& r) { return r.url_hash == hash; });
  platform::Gesture gesture = platform::Gesture::Script;
  if (asked != m_user_requests.end()) {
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
  return "";
}

}  // namespace orvanto::shell
