#include "gtk/opener.h"

#include "gtk/signals.h"

#include <gio/gio.h>

#include <string>

#include "base/log.h"

namespace orvanto::gtk {

namespace {

// The launch ends on the main loop; only its failure is left to report.
void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  g_autofree char* uri = static_cast<char*>(data);
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    log_line("could not open " + logged_address(uri) + ": " + error->message);
  }
}

}  // namespace

Status open_with_default_application(GdkDisplay* display, platform::ExternalTarget kind, std::string_view target,
                                     const EngineOnlyEnvironment& engine) {
  std::string text(target);
  g_autofree char* uri = nullptr;
  g_autoptr(GError) error = nullptr;
  if (kind == platform::ExternalTarget::Folder) {
    uri = g_filename_to_uri(text.c_str(), nullptr, &error);
    if (uri == nullptr) return fail(error->message);
  } else {
    uri = g_strdup(text.c_str());
  }
  g_autoptr(GdkAppLaunchContext) context = gdk_display_get_app_launch_context(display);
  engine.withhold_from(G_APP_LAUNCH_CONTEXT(context));
  // Finding the handler and starting it can take a while (D-Bus activation of a file manager, a browser that
  // starts cold): the asynchronous launch keeps the main loop, and the studio's frames, running meanwhile.
  // The launch keeps its own reference to the context.
  const char* launched = uri;
  g_app_info_launch_default_for_uri_async(launched, G_APP_LAUNCH_CONTEXT(context), nullptr, guarded<&on_launched>,
                                          g_steal_pointer(&uri));
  return {};
}

}  // namespace orvanto::gtk
