#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

// What the shell remembers about the main window between runs: its size, whether it was maximized or full
// screen, and the page zoom. Plain data and a small JSON file; the backend reads it at start and writes it while
// the program runs.
namespace orvanto::shell {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowState {
  WindowSize size;  // the size in the normal state, kept while the window is maximized or full screen
  bool maximized = false;
  bool fullscreen = false;
  double zoom = 1.0;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The largest side, in pixels, that a state file may give; a larger one makes the whole file unusable.
inline constexpr int MAX_WINDOW_SIDE = 100000;

// The zoom levels that the zoom keys step through, smallest first; 1.0 is among them.
inline constexpr double ZOOM_LEVELS[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

// The file under the user's XDG state folder (`state_dir`) that holds the window state.
std::filesystem::path window_state_file(const std::filesystem::path& state_dir);

// Reads a state file's text. None for anything but one JSON object whose "width" and "height" are whole numbers
// from 1 to 100000 and whose "maximized", "fullscreen" (booleans) and "zoom" (a number), when present, have
// their types: a damaged or foreign file gives the defaults, never part of itself.
std::optional<WindowState> parse_window_state(std::string_view text);

// The text that `parse_window_state` reads back as `state`.
std::string format_window_state(const WindowState& state);

// Makes a state from a file fit this screen: the size no smaller than `minimum` and no larger than `screen`
// (the minimum wins on a screen smaller than itself), the zoom within the zoom levels' range.
WindowState clamp_window_state(WindowState state, WindowSize minimum, WindowSize screen);

// Which size the state keeps of a window that the program sized itself. The program may shrink the window to fit
// a small screen (a high scale, a small monitor): that size is the screen's, not the user's, and a later start on
// a larger screen should get the size that the user chose before (or the first size). So while the window keeps
// the size that it first had, the wanted size is remembered; once it changes (the user resized it), the window's.
class RememberedSize {
 public:
  // `wanted` is the size that the program asked for (the saved one, or the first size), `given` the one that
  // the window got after fitting the screen; when it is no smaller on either side, nothing was shrunk.
  RememberedSize(WindowSize wanted, WindowSize given);

  // The size to keep for a window whose normal size is now `current`. The first size read counts as the one the
  // program gave (a window manager may have adjusted it a little on its way).
  WindowSize remember(WindowSize current);

 private:
  WindowSize m_wanted;
  bool m_shrunk;
  std::optional<WindowSize> m_first;
  bool m_resized = false;
};

// The state in `file`, or none when it is missing, unreadable, not a regular file or not a state file.
std::optional<WindowState> read_window_state(const std::filesystem::path& file);

// Replaces `file` with `state` in one rename: a temporary file beside it is written whole first, so a reader (or
// the next start after a crash) sees the old state or the new one, never a part. Creates the folder (mode 0700)
// when it is missing. Fails with the system error text.
Status write_window_state(const std::filesystem::path& file, const WindowState& state);

// The next zoom level above (`ZoomStep::In`) or below (`ZoomStep::Out`) `current`; the end level stays.
enum class ZoomStep { In, Out };
double step_zoom(double current, ZoomStep step);

}  // namespace orvanto::shell
