#include "gtk/website_data.h"

#include <filesystem>
#include <optional>

#include "base/log.h"
#include "os/file_system.h"
#include "os/user_folders.h"

namespace orvanto::gtk {

namespace {

constexpr const char* FOLDER_NAME = "orvanto-studio";
constexpr const char* COOKIES_FILE = "cookies.sqlite";

std::optional<std::filesystem::path> private_folder(os::XdgFolder kind) {
  auto base = os::xdg_folder(kind);
  if (!base) return std::nullopt;
  auto folder = *base / FOLDER_NAME;
  if (auto opened = os::open_private_folder(folder); !opened.has_value()) {
    log_line("the folder " + folder.string() + " is not private: " + opened.error());
  }
  return folder;
}

// Keeps cookies in an SQLite file in `data_dir`, beside the other website data, so that persistent cookies
// (from script or from a response header) survive a restart; session cookies still end with the program.
void keep_cookies(compat::EngineSession* session, const char* data_dir) {
  g_autofree char* file = g_build_filename(data_dir, COOKIES_FILE, nullptr);
  webkit_cookie_manager_set_persistent_storage(compat::cookie_manager(session), file,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

compat::EngineSession* new_website_session() {
  auto data_dir = private_folder(os::XdgFolder::Data);
  auto cache_dir = private_folder(os::XdgFolder::Cache);
  if (!data_dir || !cache_dir) {
    log_line("no home folder: website data last for this run only");
    return compat::new_ephemeral_engine_session();
  }
  auto* session = compat::new_engine_session(data_dir->c_str(), cache_dir->c_str());
  keep_cookies(session, data_dir->c_str());
  return session;
}

}  // namespace orvanto::gtk
