/*
 * Loads, checks, saves and adjusts the window's size, maximized and fullscreen flags and zoom
 * level, kept as a small JSON object under the state directory. read_window_state reads at most
 * MAX_STATE_FILE_BYTES and hands the text to parse_window_state. parse_window_state needs width
 * and height and lets the flags and zoom be missing, but a wrong type or an out-of-range side
 * rejects the whole file. write_window_state writes format_window_state's text to a temporary file
 * in the same folder and renames it over the old one, so a reader finds either the old file or the
 * new one whole. clamp_window_state fits loaded values to the minimum and the screen, and
 * step_zoom moves between ZOOM_LEVELS entries.
 */
#include "platform/window_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iterator>

#include <simdjson.h>

#include "base/unique_fd.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace orvanto::platform {

namespace {

constexpr std::string_view STATE_FOLDER = "orvanto-studio";
constexpr std::string_view STATE_FILE_NAME = "window.json";
// side() rejects any width or height above this, before it is narrowed to int.
constexpr int64_t MAX_SIDE = 100000;
// A state file is a few dozen bytes; anything much larger is not one, and is not read whole.
constexpr size_t MAX_STATE_FILE_BYTES = 4096;
// Two zoom levels closer than this are the same level: the web view hands back what it was given, but a zoom
// level written by hand may be a rounded form.
constexpr double ZOOM_EPSILON = 0.005;

// One write may take fewer bytes than asked, so the loop goes on from where it stopped. An
// interrupted call is retried, and any other error ends it with the system's text.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error_text(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// A side from the file: a whole number from 1 to MAX_SIDE, written as an integer.
std::optional<int> side(simdjson::dom::object& object, std::string_view key) {
  int64_t value = 0;
  // get_int64 fails for 800.5 or "800", so such a side rejects the file rather than being
  // converted.
  if (object[key].get_int64().get(value) != simdjson::SUCCESS) return std::nullopt;
  if (value < 1 || value > MAX_SIDE) return std::nullopt;
  return static_cast<int>(value);
}

// A member that may be missing (the default stays) but, when present, must have its type.
template <class T>
bool optional_member(simdjson::dom::object& object, std::string_view key, T& out) {
  auto member = object[key];
  // Only an absent key keeps the default; null or a value of another type fails `get` and rejects
  // the file.
  if (member.error() == simdjson::NO_SUCH_FIELD) return true;
  return member.get(out) == simdjson::SUCCESS;
}

}  // namespace

std::filesystem::path window_state_file(const std::filesystem::path& state_dir) {
  return state_dir / STATE_FOLDER / STATE_FILE_NAME;
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // simdjson needs padding after the text, which padded_string supplies in its own copy.
  if (parser.parse(simdjson::padded_string(text)).get(root) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  auto width = side(object, "width");
  auto height = side(object, "height");
  if (!width || !height) return std::nullopt;
  WindowState state{.size = {*width, *height}};
  if (!optional_member(object, "maximized", state.maximized)) return std::nullopt;
  if (!optional_member(object, "fullscreen", state.fullscreen)) return std::nullopt;
  // The zoom is also checked for being finite, whether it was read or left at its default.
  if (!optional_member(object, "zoom", state.zoom) || !std::isfinite(state.zoom)) return std::nullopt;
  return state;
}

std::string format_window_state(const WindowState& state) {
  char zoom[32];
  // %.4g keeps four significant digits, so 1.1111 is saved as 1.111; ZOOM_EPSILON absorbs such
  // rounding when the value is read back.
  std::snprintf(zoom, sizeof zoom, "%.4g", state.zoom);
  return "{\"width\": " + std::to_string(state.size.width) + ", \"height\": " + std::to_string(state.size.height) +
         ", \"maximized\": " + (state.maximized ? "true" : "false") +
         ", \"fullscreen\": " + (state.fullscreen ? "true" : "false") + ", \"zoom\": " + zoom + "}\n";
}

WindowState clamp_window_state(WindowState state, WindowSize minimum, WindowSize screen) {
  // Taking the maximum last lets the minimum win when the screen is smaller than the minimum. With
  // minimum 800, screen 600 and value 1000, min gives 600 and max gives 800. std::clamp would need
  // low ≤ high there.
  auto clamp_side = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
  state.size.width = clamp_side(state.size.width, minimum.width, screen.width);
  state.size.height = clamp_side(state.size.height, minimum.height, screen.height);
  // Takes the first and last entries as the lowest and highest, so ZOOM_LEVELS must be in
  // ascending order.
  state.zoom = std::clamp(state.zoom, ZOOM_LEVELS[0], ZOOM_LEVELS[std::size(ZOOM_LEVELS) - 1]);
  return state;
}

std::optional<WindowState> read_window_state(const std::filesystem::path& file) {
  auto text = read_small_file(file, MAX_STATE_FILE_BYTES);
  if (!text) return std::nullopt;
  return parse_window_state(*text);
}

Status write_window_state(const std::filesystem::path& file, const WindowState& state) {
  const auto folder = file.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(system_error_text(error.value()));
  // The result goes into `error` and is not checked; only the folder's creation can fail the save.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);  // best effort

  // The name starts with a dot and sits in the target's own folder, so the rename stays within one
  // file system. mkostemp overwrites the X's in place.
  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return fail(system_error_text(errno));
  auto written = write_all(fd.get(), format_window_state(state));
  // release() hands the descriptor over so UniqueFd does not close it a second time. An error
  // reported by close still fails the save.
  if (written.has_value() && ::close(fd.release()) != 0) written = fail(system_error_text(errno));
  if (written.has_value() && ::rename(temporary.c_str(), file.c_str()) != 0) written = fail(system_error_text(errno));
  // After any failure the temporary file is removed, so no partial file is left beside the real
  // one.
  if (!written.has_value()) ::unlink(temporary.c_str());
  return written;
}

// Moves to the first level more than ZOOM_EPSILON above `current`; a zoom within that distance of
// a level counts as that level. Past the last level it returns the larger of `current` and that
// level, so a zoom above the range is kept, not lowered.
double step_zoom(double current, ZoomStep step) {
  if (step == ZoomStep::In) {
    for (double level : ZOOM_LEVELS) {
      if (level > current + ZOOM_EPSILON) return level;
    }
    return std::max(current, ZOOM_LEVELS[std::size(ZOOM_LEVELS) - 1]);
  }
  // Zooming out walks the levels from the highest down, with the same tolerance, and keeps a zoom
  // below the lowest level.
  for (auto it = std::rbegin(ZOOM_LEVELS); it != std::rend(ZOOM_LEVELS); ++it) {
    if (*it < current - ZOOM_EPSILON) return *it;
  }
  return std::min(current, ZOOM_LEVELS[0]);
}

}  // namespace orvanto::platform
