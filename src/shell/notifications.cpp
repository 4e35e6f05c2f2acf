/*
 * Escapes notification bodies for services that read markup, admits the page's notifications
 * through a rate cap and a session-bus state, and records which service id shows which page
 * notification. NotificationQueue moves from Unknown to Connecting on the first admitted arrival,
 * and holds ids until capabilities_known or bus_failed hands them back. NotificationBook keeps one
 * service id per page id, each with the activation token that is waiting for that notification.
 */
#include "shell/notifications.h"

#include <utility>
#include <vector>

namespace orvanto::shell {

std::string notification_body(std::string_view body, bool service_reads_markup) {
  if (!service_reads_markup) return std::string(body);
  std::string escaped;
  escaped.reserve(body.size());
  for (char c : body) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

NotificationQueue::Arrival NotificationQueue::arrived(std::uint64_t page_id, Clock::time_point now) {
  if (m_bus_failed_at) {
    if (now - *m_bus_failed_at < NO_BUS_PAUSE) return Arrival::NoBus;
    // Once the pause has passed, the failure is forgotten, and m_bus, which bus_failed reset to
    // Unknown, lets this arrival try the bus again.
    m_bus_failed_at.reset();
  }
  // Drops admissions that are WINDOW or older; with ten admitted in the last ten seconds, the
  // eleventh is refused and not recorded.
  while (!m_recent.empty() && now - m_recent.front() >= WINDOW)
    m_recent.pop_front();
  if (m_recent.size() >= MAX_NOTIFICATIONS) return Arrival::TooMany;
  m_recent.push_back(now);
  switch (m_bus) {
    case Bus::Known:
      return Arrival::Send;
    case Bus::Unknown:
      m_bus = Bus::Connecting;
      m_waiting.push_back(page_id);
      return Arrival::Connect;
    case Bus::Connecting:
      m_waiting.push_back(page_id);
      return Arrival::Wait;
  }
  return Arrival::Wait;
}

std::vector<std::uint64_t> NotificationQueue::bus_failed(Clock::time_point now) {
  m_bus = Bus::Unknown;
  m_bus_failed_at = now;
  // Hands back the waiting ids and leaves m_waiting empty for the next connection attempt.
  return std::exchange(m_waiting, {});
}

std::vector<std::uint64_t> NotificationQueue::capabilities_known(std::optional<bool> reads_markup) {
  m_bus = Bus::Known;
  m_reads_markup = reads_markup.value_or(true);
  return std::exchange(m_waiting, {});
}

void NotificationBook::shown(std::uint32_t service_id, std::uint64_t page_id) {
  // Drops any earlier service id of this page id, so withdrawn finds at most one entry per page
  // notification.
  std::erase_if(m_shown, [page_id](const auto& entry) { return entry.second.page_id == page_id; });
  m_shown[service_id] = Shown{.page_id = page_id, .token = {}};
}

void NotificationBook::activation_token(std::uint32_t service_id, std::string token) {
  auto it = m_shown.find(service_id);
  if (it != m_shown.end()) it->second.token = std::move(token);
}

std::optional<NotificationClick> NotificationBook::action_invoked(std::uint32_t service_id, std::string_view key) {
  auto it = m_shown.find(service_id);
  if (it == m_shown.end()) return std::nullopt;
  // A token belongs to the one action that follows it.
  std::string token = std::exchange(it->second.token, {});
  // The token was already cleared above, so a non-default action also spends it.
  if (key != DEFAULT_ACTION) return std::nullopt;
  return NotificationClick{.page_id = it->second.page_id, .activation_token = std::move(token)};
}

std::optional<std::uint64_t> NotificationBook::closed(std::uint32_t service_id) {
  auto node = m_shown.extract(service_id);
  if (node.empty()) return std::nullopt;
  return node.mapped().page_id;
}

std::optional<std::uint32_t> NotificationBook::withdrawn(std::uint64_t page_id) {
  for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
    if (it->second.page_id == page_id) {
      std::uint32_t service_id = it->first;
      m_shown.erase(it);
      return service_id;
    }
  }
  return std::nullopt;
}

}  // namespace orvanto::shell
