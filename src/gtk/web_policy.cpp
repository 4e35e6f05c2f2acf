#include "gtk/web_policy.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::gtk {

namespace {

constexpr const char* COOKIES_FILE = "cookies.sqlite";
constexpr std::string_view INSPECTOR_SWITCH = "ORVANTO_STUDIO_INSPECTOR";

bool starts_download(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> doomed;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (starts_download(webkit_context_menu_item_get_stock_action(entry))) doomed.push_back(entry);
  }
  for (auto* entry : doomed)
    webkit_context_menu_remove(menu, entry);
  return FALSE;  // show what is left
}

}  // namespace

void keep_cookies(WebKitWebsiteDataManager* data, const char* data_dir) {
  g_autofree char* file = g_build_filename(data_dir, COOKIES_FILE, nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), file,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

void leave_out_download_menu_items(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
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
