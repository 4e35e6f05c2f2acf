#include "gtk/support_switch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orvanto::gtk {

namespace {

constexpr std::string_view INSPECTOR_SWITCH = "ORVANTO_STUDIO_INSPECTOR";

}  // namespace

bool inspector_switch_on() {
  const char* value = std::getenv(INSPECTOR_SWITCH.data());
  return value != nullptr && std::string_view(value) == "1";
}

void send_console_to_standard_error(WebKitSettings* settings) {
  // The engine has no console signal of its own for the program; its web processes print console messages
  // to the standard output that they inherit. The program itself writes nothing there.
  static const bool joined = [] {
    std::fflush(stdout);
    return ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
  }();
  if (joined) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

}  // namespace orvanto::gtk
