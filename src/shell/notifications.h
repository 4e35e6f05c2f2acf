#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The studio page's notifications on the desktop's notification service (org.freedesktop.Notifications): what
// is sent, and what a click on a shown notification does.
namespace orvanto::shell {

// The key of the action that the service reports when the user clicks the notification itself.
inline constexpr std::string_view DEFAULT_ACTION = "default";

// The body text as the service reads it. A service with the "body-markup" capability reads the body as a small
// markup language, where a page's "<" or "&" would start a tag or an entity: then it is escaped. Otherwise the
// text goes as it is.
std::string notification_body(std::string_view body, bool service_reads_markup);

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
