#pragma once

#include <gio/gio.h>
#include "gtk/engine.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/log_limit.h"
#include "gtk/gobject_ptr.h"
#include "shell/notifications.h"

// The studio page's web notifications on the desktop's notification service (org.freedesktop.Notifications on
// the session bus), and a click on one brings the window to the front and tells the page.
namespace orvanto::gtk {

// Grants notifications to the origin of `studio_url` for every view of `context`, before any page asks: the
// studio's Notification.permission reads "granted" from the start. Other origins hold no grant.
void allow_studio_notifications(WebKitWebContext* context, const std::string& studio_url);

class DesktopNotifications {
 public:
  // Shows the notifications of `view`'s studio page (the origin of `studio_url`) through the session bus's
  // notification service, which is reached when the first notification comes. A click on one calls
  // `bring_to_front` with the activation token that the service sent (empty when none), then tells the page.
  DesktopNotifications(WebKitWebView* view, std::string studio_url,
                       std::function<void(const std::string& token)> bring_to_front);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

 private:
  using NotificationPtr = GObjectPtr<WebKitNotification>;

  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_page_closed(WebKitNotification* notification, gpointer self);
  static void on_bus_ready(GObject* source, GAsyncResult* result, gpointer self);
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer self);
  static void on_notify_answer(GObject* source, GAsyncResult* result, gpointer closure);
  static void on_service_signal(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                                const char* signal, GVariant* parameters, gpointer self);

  void send(std::uint64_t page_id);
  void forget(std::uint64_t page_id);
  void log(std::string_view text);

  GObjectPtr<WebKitWebView> m_view;  // held, so that the handlers can be disconnected
  std::string m_studio_url;
  std::function<void(const std::string&)> m_bring_to_front;
  GObjectPtr<GCancellable> m_cancellable;
  GObjectPtr<GDBusConnection> m_bus;
  guint m_subscription = 0;
  shell::NotificationQueue m_queue;
  std::map<std::uint64_t, NotificationPtr> m_notifications;  // by the page's id, while shown, waiting or on the way
  shell::NotificationBook m_book;
  LogLimit m_log_limit;
};

}  // namespace orvanto::gtk
