#include "shell/window_memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvanto::shell {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
  std::string_view text;
  std::optional<WindowState> state;
};
const ParseCase PARSE_CASES[] = {
    // What the program writes.
    {.text = R"({"width": 1200, "height": 800, "maximized": true, "fullscreen": false, "zoom": 1.25})",
     .state = WindowState{.size = {1200, 800}, .maximized = true, .fullscreen = false, .zoom = 1.25}},
    // Only the size is required; the rest keeps the defaults.
    {.text = R"( {"height": 600, "width": 900} )", .state = WindowState{.size = {900, 600}}},
    // Members that a later version might add are ignored.
    {.text = R"({"width": 900, "height": 600, "x": 4})", .state = WindowState{.size = {900, 600}}},
    // Damaged: empty, cut short, not JSON, two documents, a bare number.
    {.text = "", .state = std::nullopt},
    {.text = R"({"width": 900, "height": 6)", .state = std::nullopt},
    {.text = "\x01\x02garbage\xff", .state = std::nullopt},
    {.text = R"({"width": 900, "height": 600} {})", .state = std::nullopt},
    {.text = "1440", .state = std::nullopt},
    // Foreign: another program's JSON, a size missing, sides of the wrong type or out of range.
    {.text = R"({"cloud": {"deviceId": "abc"}})", .state = std::nullopt},
    {.text = R"({"width": 900})", .state = std::nullopt},
    {.text = R"({"width": "900", "height": 600})", .state = std::nullopt},
    {.text = R"({"width": 900.5, "height": 600})", .state = std::nullopt},
    {.text = R"({"width": 0, "height": 600})", .state = std::nullopt},
    {.text = R"({"width": -900, "height": 600})", .state = std::nullopt},
    {.text = R"({"width": 900, "height": 100001})", .state = std::nullopt},
    {.text = R"({"width": 99999999999999999999, "height": 600})", .state = std::nullopt},
    // A flag or the zoom of the wrong type spoils the whole file, not only itself.
    {.text = R"({"width": 900, "height": 600, "maximized": 1})", .state = std::nullopt},
    {.text = R"({"width": 900, "height": 600, "fullscreen": "yes"})", .state = std::nullopt},
    {.text = R"({"width": 900, "height": 600, "zoom": null})", .state = std::nullopt},
};

TEST(WindowState, ReadsOnlyWholeStateFiles) {
  for (const auto& c : PARSE_CASES) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_window_state(c.text), c.state);
  }
}

TEST(WindowState, FormatsWhatItReads) {
  const WindowState states[] = {
      {.size = {1440, 900}, .maximized = false, .fullscreen = false, .zoom = 1.0},
      {.size = {820, 560}, .maximized = true, .fullscreen = true, .zoom = 0.67},
      {.size = {3840, 2160}, .maximized = false, .fullscreen = true, .zoom = 2.5},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(format_window_state(state));
    EXPECT_EQ(parse_window_state(format_window_state(state)), state);
  }
}

// Sets the numeric locale for one scope: GTK sets the user's locale for the whole process.
class NumericLocale {
 public:
  explicit NumericLocale(const char* name) : m_saved(::setlocale(LC_NUMERIC, nullptr)) {
    m_active = ::setlocale(LC_NUMERIC, name) != nullptr;
  }
  ~NumericLocale() { ::setlocale(LC_NUMERIC, m_saved.c_str()); }
  NumericLocale(const NumericLocale&) = delete;
  NumericLocale& operator=(const NumericLocale&) = delete;
  bool active() const { return m_active; }

 private:
  std::string m_saved;
  bool m_active = false;
};

TEST(WindowState, NumbersIgnoreACommaDecimalLocale) {
  NumericLocale russian("ru_RU.UTF-8");  // the studio's users' own; scripts/install-deps generates it
  if (!russian.active()) GTEST_SKIP() << "no ru_RU.UTF-8 locale here: run scripts/install-deps";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 1.1);
  ASSERT_STREQ(printed, "1,1");  // the locale really writes a comma
  for (double zoom : ZOOM_LEVELS) {
    const WindowState state{.size = {1000, 700}, .maximized = false, .fullscreen = false, .zoom = zoom};
    const std::string text = format_window_state(state);
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_window_state(text), state);
  }
  EXPECT_NE(format_window_state({.size = {1000, 700}, .zoom = 1.1}).find("\"zoom\": 1.1}"), std::string::npos);
}

constexpr WindowSize MINIMUM{820, 560};

struct ClampCase {
  WindowState saved;
  WindowSize screen;
  WindowState expected;
};
const ClampCase CLAMP_CASES[] = {
    // Fits: unchanged.
    {.saved = {.size = {1000, 700}}, .screen = {1920, 1080}, .expected = {.size = {1000, 700}}},
    // Below the minimum on each side.
    {.saved = {.size = {300, 200}}, .screen = {1920, 1080}, .expected = {.size = {820, 560}}},
    // Larger than the screen (saved on a bigger monitor).
    {.saved = {.size = {3840, 2160}}, .screen = {1920, 1080}, .expected = {.size = {1920, 1080}}},
    // One side too small, the other too large.
    {.saved = {.size = {500, 5000}}, .screen = {1280, 1024}, .expected = {.size = {820, 1024}}},
    // A screen smaller than the minimum: the minimum wins.
    {.saved = {.size = {1440, 900}}, .screen = {800, 500}, .expected = {.size = {820, 560}}},
    // Zoom beyond the levels' range comes back into it; the flags stay.
    {.saved = {.size = {1000, 700}, .maximized = true, .zoom = 40.0},
     .screen = {1920, 1080},
     .expected = {.size = {1000, 700}, .maximized = true, .zoom = 3.0}},
    {.saved = {.size = {1000, 700}, .fullscreen = true, .zoom = -1.0},
     .screen = {1920, 1080},
     .expected = {.size = {1000, 700}, .fullscreen = true, .zoom = 0.5}},
};

TEST(WindowState, ClampsToMinimumAndScreen) {
  for (const auto& c : CLAMP_CASES) {
    SCOPED_TRACE(format_window_state(c.saved));
    EXPECT_EQ(clamp_window_state(c.saved, MINIMUM, c.screen), c.expected);
  }
}

struct ZoomCase {
  double current;
  ZoomStep step;
  double expected;
};
constexpr ZoomCase ZOOM_CASES[] = {
    {.current = 1.0, .step = ZoomStep::In, .expected = 1.1},
    {.current = 1.0, .step = ZoomStep::Out, .expected = 0.9},
    {.current = 3.0, .step = ZoomStep::In, .expected = 3.0},   // the largest level stays
    {.current = 0.5, .step = ZoomStep::Out, .expected = 0.5},  // the smallest level stays
    {.current = 1.3, .step = ZoomStep::In, .expected = 1.5},   // between levels: to the next one
    {.current = 1.3, .step = ZoomStep::Out, .expected = 1.25},
    {.current = 0.667, .step = ZoomStep::In, .expected = 0.75},  // a rounded level counts as that level
};

TEST(WindowState, StepsThroughZoomLevels) {
  for (const auto& c : ZOOM_CASES) {
    SCOPED_TRACE(c.current);
    EXPECT_DOUBLE_EQ(step_zoom(c.current, c.step), c.expected);
  }
}

TEST(RememberedSize, AShrunkSizeIsNotTheUsers) {
  constexpr WindowSize WANTED{1440, 900};  // the first size
  constexpr WindowSize SHRUNK{944, 476};   // a 1920x1080 screen at scale 2, less the frame
  struct Case {
    const char* why;
    WindowSize wanted;
    WindowSize given;
    std::vector<WindowSize> seen;  // the window's normal sizes, one per save
    std::vector<WindowSize> kept;
  };
  const Case cases[] = {
      {.why = "nothing shrunk: the window's size, whatever it is",
       .wanted = WANTED,
       .given = WANTED,
       .seen = {WANTED, {1000, 700}},
       .kept = {WANTED, {1000, 700}}},
      {.why = "shrunk and untouched: the wanted size stays",
       .wanted = WANTED,
       .given = SHRUNK,
       .seen = {SHRUNK, SHRUNK},
       .kept = {WANTED, WANTED}},
      {.why = "the window manager trimmed the shrunk size a little more: still the program's",
       .wanted = WANTED,
       .given = SHRUNK,
       .seen = {{944, 450}, {944, 450}},
       .kept = {WANTED, WANTED}},
      {.why = "the user resized it: theirs from then on, even back to the first size",
       .wanted = WANTED,
       .given = SHRUNK,
       .seen = {SHRUNK, {900, 500}, SHRUNK},
       .kept = {WANTED, {900, 500}, SHRUNK}},
      {.why = "shrunk on one side only",
       .wanted = WANTED,
       .given = {1440, 476},
       .seen = {{1440, 476}, {1200, 476}},
       .kept = {WANTED, {1200, 476}}},
      {.why = "a saved size grown to the minimum is no shrinking",
       .wanted = {300, 200},
       .given = {820, 560},
       .seen = {{820, 560}},
       .kept = {{820, 560}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    RememberedSize remembered(c.wanted, c.given);
    std::vector<WindowSize> kept;
    for (const auto& size : c.seen)
      kept.push_back(remembered.remember(size));
    EXPECT_EQ(kept, c.kept);
  }
}

class StateFile : public test_support::TempDir {};

TEST_F(StateFile, WritesInOneRenameAndReadsBack) {
  const auto file = window_state_file(m_root / "state");
  EXPECT_EQ(file, m_root / "state" / "orvanto-studio" / "window.json");
  EXPECT_EQ(read_window_state(file), std::nullopt);  // first start: no file

  const WindowState first{.size = {1000, 700}, .maximized = true, .fullscreen = false, .zoom = 1.1};
  ASSERT_TRUE(write_window_state(file, first).has_value());
  EXPECT_EQ(read_window_state(file), first);
  struct stat info{};
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A reader that opened the old file keeps reading the old state whole: the new one arrives as a new file.
  std::ifstream before(file);
  const WindowState second{.size = {1200, 800}, .maximized = false, .fullscreen = true, .zoom = 0.9};
  ASSERT_TRUE(write_window_state(file, second).has_value());
  std::string old_text((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  EXPECT_EQ(parse_window_state(old_text), first);
  EXPECT_EQ(read_window_state(file), second);

  // No temporary file is left beside it.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(StateFile, DamagedOrStrangeFilesGiveNoState) {
  const auto file = window_state_file(m_root);
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "{\"width\": 1000, \"height\": 7";
  EXPECT_EQ(read_window_state(file), std::nullopt);

  // A large file is not read whole.
  std::ofstream(file, std::ios::trunc) << R"({"width": 1000, "height": 700, "pad": ")" << std::string(10000, 'x')
                                       << "\"}";
  EXPECT_EQ(read_window_state(file), std::nullopt);

  // A folder or a FIFO in its place is no state file; the FIFO does not stall the read.
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(read_window_state(file), std::nullopt);
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(read_window_state(file), std::nullopt);
}

TEST_F(StateFile, TightensTheFolderButNeverThroughALink) {
  // A folder from an earlier version, open to everyone, becomes private.
  const auto file = window_state_file(m_root / "state");
  fs::create_directories(file.parent_path());
  fs::permissions(file.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(write_window_state(file, WindowState{.size = {900, 600}}).has_value());
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);

  // A link in the folder's place: the folder it leads to keeps its mode and gets no file.
  const auto elsewhere = m_root / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  const auto linked = window_state_file(m_root / "linked");
  fs::create_directories(linked.parent_path().parent_path());
  fs::create_directory_symlink(elsewhere, linked.parent_path());
  auto written = write_window_state(linked, WindowState{.size = {900, 600}});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Not a directory (os error 20)");  // the system's word for a link there
  EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::others_read, fs::perms::others_read);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(StateFile, WriteFailsWithTheSystemErrorAndLeavesNothing) {
  // The folder's place is taken by a file: the state cannot be written, and the error says why.
  std::ofstream(m_root / "orvanto-studio") << "in the way";
  auto written = write_window_state(window_state_file(m_root), WindowState{.size = {900, 600}});
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
}

}  // namespace
}  // namespace orvanto::shell
