/*
 * Turns the target into a URI, then asks GIO to launch the default handler through the display's
 * launch context. A folder path goes through g_filename_to_uri, which rejects relative paths; a
 * web address is passed as given. Any GIO error comes back as its message.
 */
#include "platform/gtk/opener.h"

#include <gio/gio.h>

#include <string>

namespace orvanto::platform::gtk {

Status open_with_default_application(GdkDisplay* display, ExternalTarget kind, std::string_view target) {
  std::string text(target);
  g_autofree char* uri = nullptr;
  g_autoptr(GError) error = nullptr;
  if (kind == ExternalTarget::Folder) {
    uri = g_filename_to_uri(text.c_str(), nullptr, &error);
    if (uri == nullptr) return fail(error->message);
  } else {
    uri = g_strdup(text.c_str());
  }
  g_autoptr(GdkAppLaunchContext) context = gdk_display_get_app_launch_context(display);
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context), &error)) return fail(error->message);
  return {};
}

}  // namespace orvanto::platform::gtk
