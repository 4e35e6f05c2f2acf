#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// What the environment variable `name` should hold in place of `value`, when it is one of the XDG variables whose
// value is an absolute path (XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR) or a
// list of them (XDG_DATA_DIRS, XDG_CONFIG_DIRS): the value itself when it is sound, a list without its empty and
// relative entries, and none (unset it, so that the default applies) when nothing absolute is left. Any other
// variable keeps its value.
std::optional<std::string> sound_xdg_value(std::string_view name, std::string_view value);

// Mends this process's environment by `sound_xdg_value`, so that the program, the libraries it loads and every
// process it starts see the defaults rather than folders relative to wherever the program was started. Call it
// first thing in main, before any library reads the environment and before any thread starts.
void drop_unsound_xdg_values();

}  // namespace orvanto::os
