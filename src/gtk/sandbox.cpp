/*
 * Connects the process environment and GTK's opened display to the shell's sandbox rules.
 * reach_launcher_sockets reads the display and session-bus variables, lets
 * shell::reach_launcher_sockets choose changes, applies each with g_setenv or g_unsetenv and logs
 * its reason. read_display_facts reports the kind and name of GTK's default display.
 */
#include "gtk/sandbox.h"

#include <optional>
#include <string>

#include "base/log.h"
#include "gtk/display_backends.h"

namespace orvanto::gtk {

namespace {

std::optional<std::string> environment_value(const char* name) {
  const char* value = g_getenv(name);
  // An unset variable gives nullopt, which differs from one set to an empty string; that one keeps
  // its empty value.
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void reach_launcher_sockets() {
  shell::SocketVariables variables{.wayland_display = environment_value("WAYLAND_DISPLAY"),
                                   .runtime_dir = environment_value("XDG_RUNTIME_DIR"),
                                   .session_bus = environment_value("DBUS_SESSION_BUS_ADDRESS"),
                                   .x11_display = environment_value("DISPLAY")};
  for (const auto& change : shell::reach_launcher_sockets(variables, shell::probe_path)) {
    // A change without a value removes the variable rather than setting it empty.
    if (change.value) {
      g_setenv(change.name.c_str(), change.value->c_str(), TRUE);
    } else {
      g_unsetenv(change.name.c_str());
    }
    log_line(change.why);
  }
}

shell::DisplayFacts read_display_facts() {
  GdkDisplay* display = gdk_display_get_default();
  // The launcher reads the same variables as the display library did.
  shell::DisplayFacts facts{.kind = shell::DisplayKind::Other, .name = {}};
#ifdef GDK_WINDOWING_WAYLAND
  // Each check is compiled only with its backend: a display of neither kind, or a build with
  // neither backend, stays Other with an empty name.
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    facts.kind = shell::DisplayKind::Wayland;
    facts.name = environment_value("WAYLAND_DISPLAY").value_or("");
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    facts.kind = shell::DisplayKind::X11;
    facts.name = environment_value("DISPLAY").value_or("");
  }
#endif
  (void)display;
  return facts;
}

}  // namespace orvanto::gtk
