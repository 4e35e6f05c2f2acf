#include "os/user_folders.h"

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
  return {"XDG_DATA_HOME", ".local/share"};
}

}  // namespace

std::optional<std::filesystem::path> xdg_folder(XdgFolder kind, const char* value,
                                                const std::optional<std::filesystem::path>& home) {
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  if (!home) return std::nullopt;
  return *home / rule(kind).default_below_home;
}

std::optional<std::filesystem::path> xdg_folder(XdgFolder kind) {
  return xdg_folder(kind, std::getenv(rule(kind).variable), home_directory());
}

}  // namespace orvanto::os
