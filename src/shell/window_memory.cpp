#include "shell/window_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <iterator>

#include <simdjson.h>

#include "base/unique_fd.h"
#include "base/write_all.h"
#include "os/file_system.h"
#include "os/system.h"

namespace orvanto::shell {

namespace {

constexpr std::string_view STATE_FOLDER = "orvanto-studio";
constexpr std::string_view STATE_FILE_NAME = "window.json";
// A state file is a few dozen bytes; anything much larger is not one, and is not read whole.
constexpr size_t MAX_STATE_FILE_BYTES = 4096;
// Two zoom levels closer than this are the same level: the web view hands back what it was given, but a zoom
// level written by hand may be a rounded form.
constexpr double ZOOM_EPSILON = 0.005;

// A side from the file: a whole number from 1 to MAX_WINDOW_SIDE, written as an integer.
std::optional<int> side(simdjson::dom::object& object, std::string_view key) {
  int64_t value = 0;
  if (object[key].get_int64().get(value) != simdjson::SUCCESS) return std::nullopt;
  if (value < 1 || value > MAX_WINDOW_SIDE) return std::nullopt;
  return static_cast<int>(value);
}

// A member that may be missing (the default stays) but, when present, must have its type.
template <class T>
bool optional_member(simdjson::dom::object& object, std::string_view key, T& out) {
  auto member = object[key];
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
  if (parser.parse(simdjson::padded_string(text)).get(root) != simdjson::SUCCESS) return std::nullopt;
  simdjson::dom::object object;
  if (root.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  auto width = side(object, "width");
  auto height = side(object, "height");
  if (!width || !height) return std::nullopt;
  WindowState state{.size = {*width, *height}};
  if (!optional_member(object, "maximized", state.maximized)) return std::nullopt;
  if (!optional_member(object, "fullscreen", state.fullscreen)) return std::nullopt;
  if (!optional_member(object, "zoom", state.zoom) || !std::isfinite(state.zoom)) return std::nullopt;
  return state;
}

std::string format_window_state(const WindowState& state) {
  // std::to_chars ignores the locale, which GTK sets from the user's: "%g" would write 1,1 in a comma-decimal
  // one, and the file would no longer be JSON.
  char zoom[32];
  auto [end, error] = std::to_chars(zoom, zoom + sizeof zoom, state.zoom, std::chars_format::general, 4);
  std::string zoom_text = std::isfinite(state.zoom) && error == std::errc() ? std::string(zoom, end) : "1";
  return "{\"width\": " + std::to_string(state.size.width) + ", \"height\": " + std::to_string(state.size.height) +
         ", \"maximized\": " + (state.maximized ? "true" : "false") +
         ", \"fullscreen\": " + (state.fullscreen ? "true" : "false") + ", \"zoom\": " + zoom_text + "}\n";
}

WindowState clamp_window_state(WindowState state, WindowSize minimum, WindowSize screen) {
  auto clamp_side = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
  state.size.width = clamp_side(state.size.width, minimum.width, screen.width);
  state.size.height = clamp_side(state.size.height, minimum.height, screen.height);
  state.zoom = std::clamp(state.zoom, ZOOM_LEVELS[0], ZOOM_LEVELS[std::size(ZOOM_LEVELS) - 1]);
  return state;
}

std::optional<WindowState> read_window_state(const std::filesystem::path& file) {
  auto text = os::read_small_file(file, MAX_STATE_FILE_BYTES);
  if (!text) return std::nullopt;
  return parse_window_state(*text);
}

Status write_window_state(const std::filesystem::path& file, const WindowState& state) {
  auto folder = os::open_private_folder(file.parent_path());
  if (!folder) return fail(std::move(folder.error()));
  const std::string name = file.filename().string();
  // A name of this process's own: one copy of the program runs at a time, and what a crashed run with the same
  // process id left is simply replaced. Everything below goes through the folder's descriptor, so a link put in
  // the folder's place meanwhile leads nowhere.
  const std::string temporary = "." + name + "." + std::to_string(::getpid());
  ::unlinkat(folder->get(), temporary.c_str(), 0);
  UniqueFd fd(::openat(folder->get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(os::system_error_text(errno));
  Status written;
  if (auto all = write_all(fd.get(), format_window_state(state)); !all) {
    written = fail(os::system_error_text(all.error() != 0 ? all.error() : EIO));
  }
  // On stable storage before it takes the name: after a power cut the name holds the old state or the new one,
  // never an empty or partial file.
  if (written.has_value() && ::fsync(fd.get()) != 0) written = fail(os::system_error_text(errno));
  if (written.has_value() && ::close(fd.release()) != 0) written = fail(os::system_error_text(errno));
  if (written.has_value() && ::renameat(folder->get(), temporary.c_str(), folder->get(), name.c_str()) != 0) {
    written = fail(os::system_error_text(errno));
  }
  if (!written.has_value()) {
    ::unlinkat(folder->get(), temporary.c_str(), 0);
    return written;
  }
  // The rename itself lasts once the folder is on stable storage. Some file systems cannot sync a folder
  // (EINVAL); the rename then lasts as long as they make it.
  if (::fsync(folder->get()) != 0 && errno != EINVAL) return fail(os::system_error_text(errno));
  return {};
}

double step_zoom(double current, ZoomStep step) {
  if (step == ZoomStep::In) {
    for (double level : ZOOM_LEVELS) {
      if (level > current + ZOOM_EPSILON) return level;
    }
    return std::max(current, ZOOM_LEVELS[std::size(ZOOM_LEVELS) - 1]);
  }
  for (auto it = std::rbegin(ZOOM_LEVELS); it != std::rend(ZOOM_LEVELS); ++it) {
    if (*it < current - ZOOM_EPSILON) return *it;
  }
  return std::min(current, ZOOM_LEVELS[0]);
}

RememberedSize::RememberedSize(WindowSize wanted, WindowSize given)
    : m_wanted(wanted), m_shrunk(given.width < wanted.width || given.height < wanted.height) {}

WindowSize RememberedSize::remember(WindowSize current) {
  if (!m_shrunk || m_resized) return current;
  if (!m_first) m_first = current;
  if (current == *m_first) return m_wanted;
  m_resized = true;  // from now on the size is the user's, whatever it becomes
  return current;
}

}  // namespace orvanto::shell
