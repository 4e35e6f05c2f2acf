/*
 * Shows the studio page's web notifications through the desktop notification service on the
 * session D-Bus, and carries the service's clicks and closings back to the page. A notification
 * that passes the permission check goes through shell::NotificationQueue, which says whether to
 * drop it, send it, or first ask for the bus. Asking for the bus runs a chain of callbacks:
 * on_bus_ready subscribes to the service's signals and asks GetCapabilities, and on_capabilities
 * sends what is waiting. m_notifications holds a reference to each notification the page still has
 * open, by page id, and m_book pairs page ids with service ids once Notify answers. Cancelling the
 * shared cancellable in the destructor makes the bus, capabilities and Notify callbacks return
 * before touching the object.
 */
#include "gtk/notifications.h"

#include "gtk/signals.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "base/no_throw.h"
#include "shell/permissions.h"
#include "shell/texts.h"

namespace orvanto::gtk {

namespace {

// The desktop notification service's well-known name, object path and interface, as the Desktop
// Notifications Specification gives them.
constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* SERVICE_PATH = "/org/freedesktop/Notifications";
constexpr const char* SERVICE_INTERFACE = "org.freedesktop.Notifications";
// The service ties the notification to the desktop entry: its name and icon, and a click that it may route.
constexpr const char* APP_NAME = "Orvanto Studio";
constexpr const char* APP_ICON = "orvanto-studio";
constexpr const char* DESKTOP_ENTRY = "orvanto-studio";

// One Notify call's data, made in send and owned by on_notify_answer, which frees it on every
// outcome, a cancelled call included.
struct NotifyCall {
  DesktopNotifications* self;
  std::uint64_t page_id;
};

// A cancelled call means the object is being destroyed, so its callback must not use it.
bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

void allow_studio_notifications(WebKitWebContext* context, const std::string& studio_url) {
  // Copied to the heap because the handler runs later, whenever the engine asks; the closure's
  // destroy notify frees it.
  auto* origin_url = new std::string(studio_url);
  g_signal_connect_data(
      context, "initialize-notification-permissions", G_CALLBACK(+[](WebKitWebContext* c, gpointer data) {
        // The studio origin is the one allowed origin, and the list of disallowed ones is empty.
        WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(static_cast<std::string*>(data)->c_str());
        GList* allowed = g_list_append(nullptr, origin);
        webkit_web_context_initialize_notification_permissions(c, allowed, nullptr);
        // Only the list's cells are freed here; the origin's own reference is dropped on the next
        // line.
        g_list_free(allowed);
        webkit_security_origin_unref(origin);
      }),
      origin_url, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
}

DesktopNotifications::DesktopNotifications(WebKitWebView* view, std::string studio_url,
                                           std::function<void(const std::string&)> bring_to_front)
    : m_view(hold(view)),
      m_studio_url(std::move(studio_url)),
      m_bring_to_front(std::move(bring_to_front)),
      m_cancellable(g_cancellable_new()) {
  // Connected with `this` as data, so the destructor can disconnect it by data.
  g_signal_connect(m_view.get(), "show-notification", G_CALLBACK(guarded<&DesktopNotifications::on_show_notification>),
                   this);
}

DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(m_cancellable.get());  // answers still on the way find nobody
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
  // Each held notification still has its "closed" handler pointing at this object.
  for (auto& [id, notification] : m_notifications)
    g_signal_handlers_disconnect_by_data(notification.get(), this);
  // There is a subscription only if the bus came up.
  if (m_bus != nullptr && m_subscription != 0) g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
}

gboolean DesktopNotifications::on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                                    gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  no_throw([&] {
    // Only the studio origin holds the grant; anything else that got this far is dropped. The grant is the
    // origin's, given before any page asks, so the page's frames play no part here.
    const char* uri = webkit_web_view_get_uri(view);
    if (shell::decide_permission(shell::PermissionKind::Notifications, uri != nullptr ? uri : "", self->m_studio_url,
                                 shell::OtherFrames::Absent) != shell::PermissionAnswer::Grant) {
      return;
    }
    std::uint64_t page_id = webkit_notification_get_id(notification);
    // The queue decides by arrival time and the bus's state; TooMany and NoBus drop the
    // notification.
    auto arrival = self->m_queue.arrived(page_id, shell::NotificationQueue::Clock::now());
    using enum shell::NotificationQueue::Arrival;
    if (arrival == TooMany || arrival == NoBus) {
      if (arrival == TooMany) self->log("a notification was not shown: too many notifications in a short time");
      webkit_notification_close(notification);  // the page learns that it is gone
      return;
    }
    // From here on the page's closing removes it again through on_page_closed.
    g_signal_connect(notification, "closed", G_CALLBACK(guarded<&DesktopNotifications::on_page_closed>), self);
    // The map's reference keeps it alive until the page, the service or a bus failure closes it.
    self->m_notifications[page_id] = hold(notification);
    if (arrival == Send) {
      self->send(page_id);
    } else if (arrival == Connect) {
      // Any other arrival leaves it stored, for on_capabilities to send when the queue hands it
      // back.
      g_bus_get(G_BUS_TYPE_SESSION, self->m_cancellable.get(), guarded<&DesktopNotifications::on_bus_ready>, self);
    }
  });
  return TRUE;  // shown here, not by the engine
}

void DesktopNotifications::on_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  // An owned connection on success, which m_bus adopts below.
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (cancelled(error)) return;
  auto* self = static_cast<DesktopNotifications*>(data);
  if (bus == nullptr) {
    self->log(std::string("notifications are not shown: no session bus: ") + error->message);
    // The queue hands back every notification that waited for the bus; each is dropped and closed,
    // so its page learns it was not shown.
    for (std::uint64_t page_id : self->m_queue.bus_failed(shell::NotificationQueue::Clock::now())) {
      auto it = self->m_notifications.find(page_id);
      if (it == self->m_notifications.end()) continue;  // withdrawn while the bus was looked for
      // A reference of its own keeps the notification alive across forget, which drops the map's,
      // so it can still be closed.
      NotificationPtr notification = hold(it->second.get());
      self->forget(page_id);
      webkit_notification_close(notification.get());
    }
    return;
  }
  self->m_bus.reset(bus);
  // Every signal the service sends on its path, whatever its member, goes to on_service_signal,
  // which picks out the three it handles.
  self->m_subscription = g_dbus_connection_signal_subscribe(
      bus, SERVICE, SERVICE_INTERFACE, nullptr, SERVICE_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      guarded<&DesktopNotifications::on_service_signal>, self, nullptr);
  // Whether the service reads the body as markup decides how a page's text is sent.
  g_dbus_connection_call(bus, SERVICE, SERVICE_PATH, SERVICE_INTERFACE, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, self->m_cancellable.get(),
                         guarded<&DesktopNotifications::on_capabilities>, self);
}

void DesktopNotifications::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (cancelled(error)) return;
  auto* self = static_cast<DesktopNotifications*>(data);
  std::optional<bool> reads_markup;
  if (answer != nullptr) {
    g_autofree const char** capabilities = nullptr;
    // The strings point into `answer`; g_autofree frees only the array.
    g_variant_get(answer, "(^a&s)", &capabilities);
    // Any answer, an empty list included, settles markup as false unless "body-markup" is listed;
    // no answer leaves it unknown.
    reads_markup = false;
    for (const char** c = capabilities; c != nullptr && *c != nullptr; ++c)
      reads_markup = *reads_markup || std::string_view(*c) == "body-markup";
  }
  // Without an answer the notifications still go, escaped: the call to show them says whether a service is there.
  for (std::uint64_t page_id : self->m_queue.capabilities_known(reads_markup))
    self->send(page_id);
}

void DesktopNotifications::send(std::uint64_t page_id) {
  auto it = m_notifications.find(page_id);
  if (it == m_notifications.end()) return;  // the page closed it while the service was asked
  WebKitNotification* notification = it->second.get();
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  // The queue's markup decision chooses whether the body is sent as markup or escaped.
  std::string text = shell::notification_body(body != nullptr ? body : "", m_queue.service_reads_markup());
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions go as key and label pairs: the default action, labelled with the open text.
  g_variant_builder_add(&actions, "s", shell::DEFAULT_ACTION.data());
  g_variant_builder_add(&actions, "s", shell::texts::NOTIFICATION_OPEN.data());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(DESKTOP_ENTRY));
  // Replaces-id 0 asks for a new notification, and a timeout of -1 leaves the expiry to the
  // service.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", APP_NAME, 0U, APP_ICON, title != nullptr ? title : "",
                                       text.c_str(), &actions, &hints, -1);
  g_dbus_connection_call(m_bus.get(), SERVICE, SERVICE_PATH, SERVICE_INTERFACE, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(),
                         guarded<&DesktopNotifications::on_notify_answer>,
                         new NotifyCall{.self = this, .page_id = page_id});
}

void DesktopNotifications::on_notify_answer(GObject* source, GAsyncResult* result, gpointer data) {
  // Taken first, so it is freed on every return below.
  std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (cancelled(error)) return;
  auto* self = call->self;
  auto it = self->m_notifications.find(call->page_id);
  if (answer == nullptr) {
    self->log(std::string("a notification was not shown: ") + error->message);
    // The page learns that its notification is gone.
    if (it != self->m_notifications.end()) webkit_notification_close(it->second.get());
    return;
  }
  guint32 service_id = 0;
  g_variant_get(answer, "(u)", &service_id);
  if (it == self->m_notifications.end()) {
    // Withdrawn by the page while the service was showing it.
    g_dbus_connection_call(self->m_bus.get(), SERVICE, SERVICE_PATH, SERVICE_INTERFACE, "CloseNotification",
                           g_variant_new("(u)", service_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
    return;
  }
  // From here the book maps the service's id to the page's, for the clicks and closings that
  // follow.
  self->m_book.shown(service_id, call->page_id);
}

void DesktopNotifications::on_page_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  std::uint64_t page_id = webkit_notification_get_id(notification);
  // Only a notification Notify has answered for has a service id; one closed earlier is missing
  // from the map when Notify answers, so on_notify_answer closes it on the service.
  auto service_id = self->m_book.withdrawn(page_id);
  self->forget(page_id);  // may release `notification`
  // No bus, no service notification to close.
  if (service_id && self->m_bus != nullptr) {
    g_dbus_connection_call(self->m_bus.get(), SERVICE, SERVICE_PATH, SERVICE_INTERFACE, "CloseNotification",
                           g_variant_new("(u)", *service_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
  }
}

void DesktopNotifications::log(std::string_view text) {
  // The limit may hold back a line, so a burst of failures writes only some of them.
  if (auto line = m_log_limit.admit("notifications", text, LogLimit::Clock::now())) log_line(*line);
}

void DesktopNotifications::forget(std::uint64_t page_id) {
  // Extracting takes the entry out of the map while the node still owns the reference.
  auto node = m_notifications.extract(page_id);
  if (!node.empty()) g_signal_handlers_disconnect_by_data(node.mapped().get(), this);
  // Released at the end of this scope, after its handlers are gone.
}

void DesktopNotifications::on_service_signal(GDBusConnection*, const char*, const char*, const char*,
                                             const char* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  std::string_view name = signal;
  no_throw([&] {
    // Checking the type first keeps g_variant_get from reading a signal of another shape.
    if (name == "ActivationToken" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const char* token = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &token);
      // The book keeps the token for the click on the same id.
      self->m_book.activation_token(id, token);
    } else if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const char* key = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &key);
      auto click = self->m_book.action_invoked(id, key);
      // A click the book does not hand back is ignored.
      if (!click) return;
      auto it = self->m_notifications.find(click->page_id);
      if (it == self->m_notifications.end()) return;
      // The window is brought forward with the token before the page hears the click.
      if (self->m_bring_to_front) self->m_bring_to_front(click->activation_token);
      webkit_notification_clicked(it->second.get());
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      auto page_id = self->m_book.closed(id);
      if (!page_id) return;
      auto it = self->m_notifications.find(*page_id);
      if (it == self->m_notifications.end()) return;
      // As on a bus failure, its own reference outlives forget so the page can be told.
      NotificationPtr notification = hold(it->second.get());
      self->forget(*page_id);
      webkit_notification_close(notification.get());  // the page's "close" event
    }
  });
}

}  // namespace orvanto::gtk
