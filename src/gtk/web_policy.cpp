#include "gtk/web_policy.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace orvanto::gtk {

namespace {

constexpr const char* COOKIES_FILE = "cookies.sqlite";
constexpr std::string_view INSPECTOR_SWITCH = "ORVANTO_STUDIO_INSPECTOR";

}  // namespace

void keep_cookies(WebKitWebsiteDataManager* data, const char* data_dir) {
  g_autofree char* file = g_build_filename(data_dir, COOKIES_FILE, nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), file,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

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
