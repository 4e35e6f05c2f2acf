#include "gtk/session_client.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "gtk/signals.h"

namespace orvanto::gtk {

namespace {

constexpr const char* MANAGER = "org.gnome.SessionManager";
constexpr const char* MANAGER_PATH = "/org/gnome/SessionManager";
constexpr const char* CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate";
// The name that the session manager knows the program by: its desktop entry's.
constexpr const char* APP_ID = "orvanto-studio";

std::string& startup_id() {
  static std::string id;
  return id;
}

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Whether a session bus is there to connect to, without having one started: where neither the environment names
// it nor the user's runtime folder holds it, GLib would launch a bus of its own for the program, and no session
// manager would be on it.
bool session_bus_known() {
  if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') return true;
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(g_get_user_runtime_dir()) / "bus", error);
}

// The value of `name` in the environment that the program was started with, as the kernel keeps it: GTK 4 takes
// the session's ids out of the environment as soon as its library is loaded, before the program runs, and keeps
// them to itself. Empty when the variable was not set.
std::string launch_environment_value(std::string_view name) {
  g_autofree char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents("/proc/self/environ", &contents, &length, nullptr)) return {};
  const std::string_view environment(contents, length);
  for (std::size_t start = 0; start < environment.size();) {
    std::size_t end = environment.find('\0', start);
    if (end == std::string_view::npos) end = environment.size();
    const std::string_view entry = environment.substr(start, end - start);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return std::string(entry.substr(name.size() + 1));
    start = end + 1;
  }
  return {};
}

}  // namespace

void take_session_startup_id() {
  if (const char* id = g_getenv("DESKTOP_AUTOSTART_ID"); id != nullptr)
    startup_id() = id;
  else
    startup_id() = launch_environment_value("DESKTOP_AUTOSTART_ID");
  g_unsetenv("DESKTOP_AUTOSTART_ID");
}

SessionClient::SessionClient(Hooks hooks) : m_hooks(std::move(hooks)), m_cancellable(g_cancellable_new()) {
  if (session_bus_known()) g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), guarded<&SessionClient::on_bus>, this);
}

SessionClient::~SessionClient() {
  g_cancellable_cancel(m_cancellable.get());
  if (m_bus == nullptr) return;
  if (m_subscription != 0) g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
  // The program ends after this part: an answer still queued goes out first. A local socket, and only once.
  if (m_answered) g_dbus_connection_flush_sync(m_bus.get(), nullptr, nullptr);
}

void SessionClient::answer(bool ok, const std::string& reason) {
  if (m_bus == nullptr || m_client_path.empty()) return;
  // Without the cancellable: the answer is worth sending while the program ends.
  g_dbus_connection_call(m_bus.get(), MANAGER, m_client_path.c_str(), CLIENT_INTERFACE, "EndSessionResponse",
                         g_variant_new("(bs)", ok, reason.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         nullptr, guarded<&SessionClient::on_answered>, nullptr);
  m_answered = true;
}

void SessionClient::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (cancelled(error)) return;
  if (bus == nullptr) return;  // no session bus: no session manager either
  auto* self = static_cast<SessionClient*>(data);
  self->m_bus.reset(bus);
  // Before the registration, so that no signal to the new client can come before the subscription; the client's
  // path is checked once known.
  self->m_subscription =
      g_dbus_connection_signal_subscribe(bus, MANAGER, CLIENT_INTERFACE, nullptr, nullptr, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, guarded<&SessionClient::on_signal>, self, nullptr);
  // Not started on demand: only a running session manager has a session to end.
  g_dbus_connection_call(bus, MANAGER, MANAGER_PATH, MANAGER, "RegisterClient",
                         g_variant_new("(ss)", APP_ID, startup_id().c_str()), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self->m_cancellable.get(),
                         guarded<&SessionClient::on_registered>, self);
}

void SessionClient::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (cancelled(error)) return;
  auto* self = static_cast<SessionClient*>(data);
  if (answer == nullptr) {
    // Most desktops run no such session manager: that is no news. Anything else is said once.
    if (!g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
        !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
      log_line(std::string("the session manager did not register the studio: ") + error->message);
    }
    g_dbus_connection_signal_unsubscribe(self->m_bus.get(), self->m_subscription);
    self->m_subscription = 0;
    return;
  }
  const char* path = nullptr;
  g_variant_get(answer, "(&o)", &path);
  self->m_client_path = path;
}

void SessionClient::on_signal(GDBusConnection*, const char*, const char* path, const char*, const char* name, GVariant*,
                              gpointer data) {
  auto* self = static_cast<SessionClient*>(data);
  if (self->m_client_path.empty() || self->m_client_path != path) return;
  const std::string_view signal = name;
  const Hooks& hooks = self->m_hooks;
  if (signal == "QueryEndSession") {
    hooks.query();
  } else if (signal == "EndSession") {
    hooks.end();
  } else if (signal == "CancelEndSession") {
    hooks.cancelled();
  } else if (signal == "Stop") {
    hooks.stop();
  }
}

void SessionClient::on_answered(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // The session manager decides without the studio when an answer does not reach it: nothing to do here, and the
  // part may be gone already.
  if (answer == nullptr && !cancelled(error))
    log_line(std::string("the session manager refused the studio's answer: ") + error->message);
}

}  // namespace orvanto::gtk
