#include "os/user_folders.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::os {
namespace {

namespace fs = std::filesystem;
using enum os::XdgFolder;

struct FolderCase {
  std::string_view why;
  os::XdgFolder kind;
  const char* value;
  std::optional<fs::path> home;
  std::optional<fs::path> expected;
};

const FolderCase FOLDER_CASES[] = {
    // Unset: the default below the home folder, one per kind.
    {"config default", Config, nullptr, "/home/u", "/home/u/.config"},
    {"data default", Data, nullptr, "/home/u", "/home/u/.local/share"},
    {"cache default", Cache, nullptr, "/home/u", "/home/u/.cache"},
    {"state default", State, nullptr, "/home/u", "/home/u/.local/state"},
    // An absolute value is used as it is.
    {"absolute", Data, "/srv/data", "/home/u", "/srv/data"},
    {"absolute, no home needed", State, "/srv/state", std::nullopt, "/srv/state"},
    // Empty and relative values are ignored: they would put the cookies into the working folder.
    {"empty", Data, "", "/home/u", "/home/u/.local/share"},
    {"relative", Data, "data", "/home/u", "/home/u/.local/share"},
    {"relative with a dot", Cache, "./cache", "/home/u", "/home/u/.cache"},
    {"relative upwards", State, "../state", "/home/u", "/home/u/.local/state"},
    {"a home-like word is no path", Config, "~/.config", "/home/u", "/home/u/.config"},
    // No value to use and no home: no folder at all, rather than one relative to the working folder.
    {"nothing to go by", Cache, "cache", std::nullopt, std::nullopt},
};

TEST(UserFolders, AbsoluteValuesOrTheDefaultBelowHome) {
  for (const auto& c : FOLDER_CASES) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(os::xdg_folder(c.kind, c.value, c.home), c.expected);
  }
}

struct ValueCase {
  std::string_view why;
  std::string_view name;
  std::string_view value;
  std::optional<std::string> expected;  // none: unset
};

const ValueCase VALUE_CASES[] = {
    // One path: kept when absolute, else unset so that the default applies.
    {"absolute cache", "XDG_CACHE_HOME", "/home/u/.cache", "/home/u/.cache"},
    {"relative cache", "XDG_CACHE_HOME", "cache", std::nullopt},
    {"empty data", "XDG_DATA_HOME", "", std::nullopt},
    {"dot-relative config", "XDG_CONFIG_HOME", "./config", std::nullopt},
    {"tilde is no path to a library either", "XDG_STATE_HOME", "~/.local/state", std::nullopt},
    {"relative runtime folder", "XDG_RUNTIME_DIR", "run", std::nullopt},
    {"absolute runtime folder", "XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/1000"},
    // Lists: relative and empty entries go, the absolute ones stay in their order.
    {"sound list", "XDG_DATA_DIRS", "/usr/local/share:/usr/share", "/usr/local/share:/usr/share"},
    {"relative entry in the middle", "XDG_DATA_DIRS", "/usr/local/share:share:/usr/share",
     "/usr/local/share:/usr/share"},
    {"empty entries", "XDG_CONFIG_DIRS", ":/etc/xdg::", "/etc/xdg"},
    {"nothing absolute left", "XDG_CONFIG_DIRS", "xdg:./etc", std::nullopt},
    {"empty list", "XDG_DATA_DIRS", "", std::nullopt},
    // Variables that hold no path are none of this rule's business.
    {"desktop names", "XDG_CURRENT_DESKTOP", "GNOME", "GNOME"},
    {"session type, even empty", "XDG_SESSION_TYPE", "", ""},
    {"a name that only begins alike", "XDG_CACHE_HOME_EXTRA", "cache", "cache"},
};

TEST(UserFolders, SoundXdgValuesKeepOnlyAbsolutePaths) {
  for (const auto& c : VALUE_CASES) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(os::sound_xdg_value(c.name, c.value), c.expected);
  }
}

TEST(UserFolders, DroppingMendsTheProcessEnvironment) {
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
  }
  ::setenv("XDG_CACHE_HOME", "cache", 1);
  ::setenv("XDG_DATA_HOME", "", 1);
  ::setenv("XDG_DATA_DIRS", "share:/usr/share", 1);
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  os::drop_unsound_xdg_values();
  EXPECT_EQ(std::getenv("XDG_CACHE_HOME"), nullptr);
  EXPECT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
  EXPECT_STREQ(std::getenv("XDG_DATA_DIRS"), "/usr/share");
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/1000");
  for (const auto& s : saved) {
    if (s.value)
      ::setenv(s.name.c_str(), s.value->c_str(), 1);
    else
      ::unsetenv(s.name.c_str());
  }
}

}  // namespace
}  // namespace orvanto::os
