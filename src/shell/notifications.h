#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The studio page's notifications on the desktop's notification service (org.freedesktop.Notifications): what
// is sent, and what a click on a shown notification does.
namespace orvanto::shell {

// The key of the action that the service reports when the user clicks the notification itself.
inline constexpr std::string_view DEFAULT_ACTION = "default";

// The body text as the service reads it. A service with the "body-markup" capability reads the body as a small
// markup language, where a page's "<" or "&" would start a tag or an entity: then it is escaped. Otherwise the
// text goes as it is.
std::string notification_body(std::string_view body, bool service_reads_markup);

// When the page's notifications go to the service. The body of a notification is written for the service only
// once the service has said whether it reads markup: until then notifications wait, and leave in the order in
// which the page showed them. A flood is capped as openings are: a page can make notifications in a loop, and the
// service keeps each one. Without a session bus, the bus is tried again only after a pause, not for every
// notification (each try may start a program to look for one).
class NotificationQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this many notifications within `WINDOW`; an office of agents that finish their tasks needs far fewer.
  static constexpr std::size_t MAX_NOTIFICATIONS = 10;
  static constexpr std::chrono::seconds WINDOW{10};
  // How long a failure to reach the session bus is remembered.
  static constexpr std::chrono::seconds NO_BUS_PAUSE{60};

  enum class Arrival {
    Send,     // the service's capabilities are known: send it now
    Wait,     // it waits for the capabilities, asked for already
    Connect,  // it waits, and the session bus is to be reached now
    TooMany,  // the window's notifications are used up: the page learns that it closed
    NoBus,    // the session bus could not be reached a moment ago: the page learns that it closed
  };

  // Judges the page's notification `page_id`, shown at `now`, and remembers it when it is to wait. Refused
  // notifications do not count, so a flood does not keep the cap closed for longer than the window.
  Arrival arrived(std::uint64_t page_id, Clock::time_point now);

  // The session bus could not be reached at `now`. Returns the waiting notifications, to be closed; arrivals
  // are refused until `NO_BUS_PAUSE` has passed, then the bus is tried again.
  std::vector<std::uint64_t> bus_failed(Clock::time_point now);

  // The service said whether it reads markup, or gave no answer (none: the body is escaped, which shows a
  // service that reads plain text a few entities, where the other way round a page's text would become markup).
  // Returns the waiting notifications in the order in which they came, to be sent now.
  std::vector<std::uint64_t> capabilities_known(std::optional<bool> reads_markup);

  // Whether bodies are written as markup; asked only for notifications that are sent.
  bool service_reads_markup() const { return m_reads_markup; }

 private:
  enum class Bus { Unknown, Connecting, Known };  // Connecting: until the capabilities are known
  Bus m_bus = Bus::Unknown;
  bool m_reads_markup = true;
  std::optional<Clock::time_point> m_bus_failed_at;
  std::vector<std::uint64_t> m_waiting;
  std::deque<Clock::time_point> m_recent;  // the admitted notifications of the last `WINDOW`
};

// A click on a shown notification: which page notification was clicked, and the activation token that the
// service sent for it (empty when it sent none).
struct NotificationClick {
  std::uint64_t page_id = 0;
  std::string activation_token;
};

// The notifications that the service shows for the page, by the service's id, with the activation token that
// the service may send just before it reports an action.
class NotificationBook {
 public:
  // The service shows the page's notification `page_id` under `service_id`. A page notification shown again
  // (the page replaced it) has only the newest id.
  void shown(std::uint32_t service_id, std::uint64_t page_id);
  // The service sent `token` for the action that it is about to report on `service_id`.
  void activation_token(std::uint32_t service_id, std::string token);
  // The service reports action `key` on `service_id`. A click on the notification itself (the default action)
  // of a notification of the page is answered; other actions, and ids that are not the page's, are not.
  // Nothing is forgotten: the service reports the closing on its own.
  std::optional<NotificationClick> action_invoked(std::uint32_t service_id, std::string_view key);
  // The service closed `service_id`. Returns the page notification that it showed, which is forgotten.
  std::optional<std::uint64_t> closed(std::uint32_t service_id);
  // The page withdrew its notification `page_id`. Returns the service id to close, which is forgotten.
  std::optional<std::uint32_t> withdrawn(std::uint64_t page_id);

 private:
  struct Shown {
    std::uint64_t page_id = 0;
    std::string token;
  };
  std::map<std::uint32_t, Shown> m_shown;
};

}  // namespace orvanto::shell
