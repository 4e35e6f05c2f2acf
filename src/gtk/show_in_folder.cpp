/*
 * Shows a file in the desktop's file manager over D-Bus without blocking, and builds X11 startup
 * ids for such launches. show_in_folder packs the file's URI, the startup id and the failure
 * callback into a heap ShowCall and asks for the session bus; on_bus then calls ShowItems and
 * on_shown reads the reply. The ShowCall travels as each async step's user data and is taken back
 * into a unique_ptr at the next, so it is freed wherever the chain stops.
 */
#include "gtk/show_in_folder.h"

#include <unistd.h>

#include <memory>
#include <utility>

#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/display_backends.h"
#include "gtk/signals.h"

namespace orvanto::gtk {

namespace {

constexpr const char* SERVICE = "org.freedesktop.FileManager1";
constexpr const char* SERVICE_PATH = "/org/freedesktop/FileManager1";
constexpr const char* SERVICE_INTERFACE = "org.freedesktop.FileManager1";
// A file manager that the bus starts on the call may take a moment to answer.
constexpr int CALL_TIMEOUT_MS = 10000;

struct ShowCall {
  std::string uri;
  std::string startup_id;
  std::function<void(const std::string& reason)> failed;
};

// A null error (the path had no URI form) is reported as "unknown error"; the callback runs at
// most once per call, and whatever it throws stays here.
void fall_back(std::unique_ptr<ShowCall> call, const GError* error) {
  const std::string reason = error != nullptr ? error->message : "unknown error";
  log_line("the file manager could not show the file: " + reason);
  no_throw([&] {
    if (call->failed) call->failed(reason);
  });
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowCall> call(static_cast<ShowCall*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) fall_back(std::move(call), error);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowCall> call(static_cast<ShowCall*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    fall_back(std::move(call), error);
    return;
  }
  // ShowItems takes an array of URIs and a startup id; "^as" reads a null-terminated array of C
  // strings, here holding the one URI.
  const char* uris[] = {call->uri.c_str(), nullptr};
  GVariant* parameters = g_variant_new("(^ass)", uris, call->startup_id.c_str());
  g_dbus_connection_call(bus, SERVICE, SERVICE_PATH, SERVICE_INTERFACE, "ShowItems", parameters, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, guarded<&on_shown>, call.release());
}

}  // namespace

void show_in_folder(const std::filesystem::path& file, std::string startup_id,
                    std::function<void(const std::string& reason)> failed) {
  auto call =
      std::make_unique<ShowCall>(ShowCall{.uri = {}, .startup_id = std::move(startup_id), .failed = std::move(failed)});
  g_autofree char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    fall_back(std::move(call), nullptr);
    return;
  }
  call->uri = uri;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, guarded<&on_bus>, call.release());
}

// Example: process 4242, its second X11 launch, event time 123456 gives
// "orvanto-studio-4242-2_TIME123456". The count goes up only on X11 with a real event time;
// GDK_CURRENT_TIME gives an empty id.
std::string launch_startup_id(GtkWidget* widget, std::uint32_t event_time) {
#ifdef GDK_WINDOWING_X11
  static unsigned launches = 0;
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget)) && event_time != GDK_CURRENT_TIME) {
    return "orvanto-studio-" + std::to_string(getpid()) + "-" + std::to_string(++launches) + "_TIME" +
           std::to_string(event_time);
  }
#endif
  (void)widget;
  (void)event_time;
  return {};
}

}  // namespace orvanto::gtk
