#include "os/user_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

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

}  // namespace
}  // namespace orvanto::os
