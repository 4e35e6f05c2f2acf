/*
 * Maps each XDG base folder to its variable and its default below home, and checks the XDG path
 * variables for absolute values. xdg_folder picks a folder from a variable's value or the home
 * default; sound_xdg_value cleans one variable's value, and drop_unsound_xdg_values applies it to
 * the process environment.
 */
#include "os/user_folders.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "os/system.h"

namespace orvanto::os {

namespace {

struct FolderRule {
  const char* variable;
  std::string_view default_below_home;
};

FolderRule rule(XdgFolder kind) {
  switch (kind) {
    case XdgFolder::Config:
      return {"XDG_CONFIG_HOME", ".config"};
    case XdgFolder::Data:
      return {"XDG_DATA_HOME", ".local/share"};
    case XdgFolder::Cache:
      return {"XDG_CACHE_HOME", ".cache"};
    case XdgFolder::State:
      return {"XDG_STATE_HOME", ".local/state"};
  }
  // Reached only for a value outside the four enumerators; it falls back to the Data rule.
  return {"XDG_DATA_HOME", ".local/share"};
}

// The variables whose value is one absolute path, and those whose value is a list of them.
constexpr std::array<std::string_view, 5> XDG_PATHS = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                                       "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
constexpr std::array<std::string_view, 2> XDG_PATH_LISTS = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

bool is_absolute(std::string_view path) {
  return path.starts_with('/');
}

}  // namespace

std::optional<std::string> sound_xdg_value(std::string_view name, std::string_view value) {
  if (std::ranges::find(XDG_PATHS, name) != XDG_PATHS.end()) {
    if (!is_absolute(value)) return std::nullopt;
    return std::string(value);
  }
  if (std::ranges::find(XDG_PATH_LISTS, name) == XDG_PATH_LISTS.end()) return std::string(value);
  std::string kept;
  // Walks the list one colon-separated entry at a time and keeps only the absolute ones:
  // "/usr/share::rel:/opt" gives "/usr/share:/opt", with the empty and relative entries dropped.
  while (true) {
    const auto colon = value.find(':');
    const auto entry = value.substr(0, colon);
    if (is_absolute(entry)) {
      if (!kept.empty()) kept += ':';
      kept += entry;
    }
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  // A list with no absolute entry left, an empty value included, yields none, so the variable is
  // unset.
  if (kept.empty()) return std::nullopt;
  return kept;
}

void drop_unsound_xdg_values() {
  auto mend = [](std::string_view name) {
    const std::string variable(name);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr) return;
    auto sound = sound_xdg_value(name, value);
    // The variable is rewritten only when cleaning changed it, so a sound value is left untouched.
    if (!sound)
      ::unsetenv(variable.c_str());
    else if (*sound != value)
      ::setenv(variable.c_str(), sound->c_str(), 1);
  };
  std::ranges::for_each(XDG_PATHS, mend);
  std::ranges::for_each(XDG_PATH_LISTS, mend);
}

std::optional<std::filesystem::path> xdg_folder(XdgFolder kind, const char* value,
                                                const std::optional<std::filesystem::path>& home) {
  // An empty value fails this test because its first byte is the terminator, so it falls through
  // to the home default.
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  if (!home) return std::nullopt;
  return *home / rule(kind).default_below_home;
}

std::optional<std::filesystem::path> xdg_folder(XdgFolder kind) {
  return xdg_folder(kind, std::getenv(rule(kind).variable), home_directory());
}

}  // namespace orvanto::os
