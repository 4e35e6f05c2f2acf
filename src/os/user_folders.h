#pragma once

#include <filesystem>
#include <optional>

// The user's XDG base folders, where the program keeps its settings, website data, cache and window state.
namespace orvanto::os {

enum class XdgFolder { Config, Data, Cache, State };

// The base folder `kind` from the value of its variable (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME or
// XDG_STATE_HOME; null when unset) and the home folder. The value counts only when it is an absolute path: an
// empty or relative one is ignored, as the XDG rules say, since it would put the user's data wherever the program
// happened to be started. Otherwise the default below `home` (.config, .local/share, .cache, .local/state); none
// when that is needed and there is no home folder.
std::optional<std::filesystem::path> xdg_folder(XdgFolder kind, const char* value,
                                                const std::optional<std::filesystem::path>& home);

// The same for this process: its environment and home_directory().
std::optional<std::filesystem::path> xdg_folder(XdgFolder kind);

}  // namespace orvanto::os
