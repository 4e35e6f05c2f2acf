#pragma once

#include "gtk/engine.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/latest_writer.h"
#include "gtk/gobject_ptr.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"
#include "shell/window_memory.h"

namespace orvanto::gtk {

// Remembers the window's size, its maximized and full-screen states and the page zoom in the state file under
// the XDG state folder: restored when the window is made, written a moment after each change while the program
// runs (so a program that is killed keeps what it had) and once more when the window goes.
class WindowMemory {
 public:
  // Reads the state file and applies it to `window` (not yet shown) and `view`. Without a usable file the
  // window keeps the size that it was given. `minimum` is the window's minimum size, `first_size` the size that the
  // window asked for before it was fitted to the screen: a first size shrunk to fit is not saved as the user's.
  WindowMemory(GtkWindow* window, WebKitWebView* view, shell::WindowSize minimum, shell::WindowSize first_size);
  ~WindowMemory();
  WindowMemory(const WindowMemory&) = delete;
  WindowMemory& operator=(const WindowMemory&) = delete;

  void zoom(shell::ZoomStep step);
  void reset_zoom();
  void toggle_fullscreen();
  // Takes the window's new state from its one watch of the state, which the window owns.
  void window_state_changed(const toolkit::WindowState& state);
  // Has the current state written now if it changed, on the writer's thread. The window calls it when it is asked
  // to close; it runs by itself when the memory ends, which the window does before its widgets go; the memory's
  // end waits for the last write.
  void flush();

 private:
  static void on_zoom_changed(GObject* view, GParamSpec* spec, gpointer self);
  static gboolean on_save_timer(gpointer self);
  void schedule_save();
  void capture();

  GObjectPtr<GtkWindow> m_window;
  GObjectPtr<WebKitWebView> m_view;
  std::filesystem::path m_file;
  shell::WindowState m_state;
  std::optional<shell::WindowState> m_saved;
  std::optional<shell::RememberedSize> m_remembered;
  bool m_fullscreen = false;
  guint m_save_source = 0;
  // Whether a failure to write was reported: once per run, from the writer's thread.
  std::shared_ptr<std::atomic<bool>> m_reported_failure = std::make_shared<std::atomic<bool>>(false);
  toolkit::WatchPtr m_size_changes;
  Connections m_connections;
  LatestWriter m_writer;  // last: it ends first, and its end completes the last write
};

}  // namespace orvanto::gtk
