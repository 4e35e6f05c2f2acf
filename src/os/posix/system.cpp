#include "os/system.h"

#include <glib.h>
#include <pwd.h>
#include <spawn.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "os/file_system.h"
#include "os/user_folders.h"

extern char** environ;

namespace orvanto::os {

namespace {

std::optional<std::filesystem::path> account_home_directory() {
  long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// The file holds a dozen short lines; anything far larger is no user-dirs file, and is ignored whole.
constexpr size_t MAX_USER_DIRS_BYTES = 64 * 1024;

// Reads the folder `key` (XDG_DESKTOP_DIR, XDG_DOWNLOAD_DIR) from user-dirs.dirs. The file's lines look like
// XDG_DESKTOP_DIR="$HOME/Desktop"; only "$HOME/..." and absolute paths are valid values. A value that names the
// home directory itself means that the user has no such folder of its own, and the default applies. The file is
// read on every start and open of an export and on every download, so it is read without waiting (a FIFO there
// must not hang the window) and only when small.
std::optional<std::filesystem::path> configured_user_dir(const std::filesystem::path& home, std::string_view key) {
  auto config = xdg_folder(XdgFolder::Config, std::getenv("XDG_CONFIG_HOME"), home);
  if (!config) return std::nullopt;
  auto text = read_small_file(*config / "user-dirs.dirs", MAX_USER_DIRS_BYTES);
  if (!text) return std::nullopt;
  std::optional<std::filesystem::path> result;
  std::string_view lines = *text;
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    std::string_view rest = lines.substr(0, end);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
      rest.remove_prefix(1);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
      rest.remove_prefix(1);
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
      rest.remove_prefix(1);
    if (!rest.starts_with('"')) continue;
    rest.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (size_t i = 0; i < rest.size() && !closed; ++i) {  // Shell-style backslash escapes.
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value.push_back(rest[++i]);
      } else if (rest[i] == '"') {
        closed = true;
      } else {
        value.push_back(rest[i]);
      }
    }
    if (!closed) continue;
    std::string_view v = value;
    if (v.starts_with("$HOME")) {
      v.remove_prefix(5);
      if (!v.empty() && v.front() != '/') continue;
      while (!v.empty() && v.front() == '/')
        v.remove_prefix(1);
      while (!v.empty() && v.back() == '/')
        v.remove_suffix(1);
      result = v.empty() ? std::nullopt : std::optional(home / std::filesystem::path(v));
    } else if (v.starts_with('/')) {
      result = std::filesystem::path(v);
    }
  }
  return result;
}

}  // namespace

std::string system_error_text(int error_number) {
  // The untranslated description: GTK sets the process locale, and the page's texts must not depend on it.
  const char* description = ::strerrordesc_np(error_number);
  std::string text = description != nullptr ? description : "Unknown error " + std::to_string(error_number);
  return text + " (os error " + std::to_string(error_number) + ")";
}

std::optional<std::filesystem::path> home_directory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home);
  return account_home_directory();
}

Result<std::filesystem::path> desktop_directory() {
  auto home = home_directory();
  if (!home) return fail("unknown path");
  if (auto configured = configured_user_dir(*home, "XDG_DESKTOP_DIR")) return *configured;
  return *home / "Desktop";
}

Result<std::filesystem::path> downloads_directory() {
  auto home = home_directory();
  if (!home) return fail("unknown path");
  if (auto configured = configured_user_dir(*home, "XDG_DOWNLOAD_DIR")) return *configured;
  return *home / "Downloads";
}

Status spawn_watched(const std::filesystem::path& program, std::string_view argument) {
  std::string program_text = program.string();
  std::string argument_text(argument);
  char* argv[] = {program_text.data(), argument_text.data(), nullptr};
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, program_text.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return fail(system_error_text(error));
  // The main loop collects the child when it ends: no thread per child, and no zombie is left.
  g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return {};
}

}  // namespace orvanto::os
