#include "gtk/window_memory.h"

#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/window_fit.h"
#include "os/user_folders.h"

namespace orvanto::gtk {

namespace {

// Changes come in bursts (a resize by dragging is dozens of events); the file is written once they settle.
constexpr guint SAVE_DELAY_MS = 500;

}  // namespace

WindowMemory::WindowMemory(GtkWindow* window, WebKitWebView* view, shell::WindowSize minimum,
                           shell::WindowSize first_size)
    : m_window(hold(window)), m_view(hold(view)) {
  // Without a home folder nothing is remembered: GLib's fallback would be a folder relative to wherever the
  // program was started.
  if (auto state_dir = os::xdg_folder(os::XdgFolder::State)) m_file = shell::window_state_file(*state_dir);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  m_state.size = {width, height};
  shell::WindowSize wanted = first_size;

  if (auto saved = m_file.empty() ? std::nullopt : shell::read_window_state(m_file)) {
    // A saved size leaves room for the frame on this monitor, as the first size does.
    auto area = monitor_work_area();
    auto screen = area ? shell::room_for_window(*area) : saved->size;
    m_state = shell::clamp_window_state(*saved, minimum, screen);
    m_saved = *saved;
    wanted = saved->size;
    gtk_window_set_default_size(window, m_state.size.width, m_state.size.height);
    if (m_state.maximized) gtk_window_maximize(window);
    if (m_state.fullscreen) gtk_window_fullscreen(window);
    webkit_web_view_set_zoom_level(view, m_state.zoom);
  }
  m_fullscreen = m_state.fullscreen;
  m_remembered.emplace(wanted, m_state.size);

  m_size_changes = toolkit::watch_window_size(window, [this] { schedule_save(); });
  m_connections.connect<&WindowMemory::on_zoom_changed>(view, "notify::zoom-level", this);
}

WindowMemory::~WindowMemory() {
  // A window closed by the user was written when it was asked to close; one that the program's end takes is
  // written here. Either write is on disk before the memory ends.
  flush();
  m_writer.finish();
  m_size_changes.reset();
  m_connections.disconnect_all();
}

void WindowMemory::zoom(shell::ZoomStep step) {
  webkit_web_view_set_zoom_level(m_view.get(), shell::step_zoom(webkit_web_view_get_zoom_level(m_view.get()), step));
}

void WindowMemory::reset_zoom() {
  webkit_web_view_set_zoom_level(m_view.get(), 1.0);
}

void WindowMemory::toggle_fullscreen() {
  if (m_fullscreen)
    gtk_window_unfullscreen(m_window.get());
  else
    gtk_window_fullscreen(m_window.get());
}

void WindowMemory::window_state_changed(const toolkit::WindowState& state) {
  m_fullscreen = state.fullscreen;
  schedule_save();
}

void WindowMemory::on_zoom_changed(GObject*, GParamSpec*, gpointer self) {
  static_cast<WindowMemory*>(self)->schedule_save();
}

void WindowMemory::schedule_save() {
  if (m_save_source != 0) return;
  m_save_source = g_timeout_add(SAVE_DELAY_MS, guarded<&WindowMemory::on_save_timer>, this);
}

gboolean WindowMemory::on_save_timer(gpointer self) {
  auto* memory = static_cast<WindowMemory*>(self);
  memory->m_save_source = 0;
  memory->flush();
  return G_SOURCE_REMOVE;
}

// Reads the window as it is now. The size is taken only in the normal state: a maximized, full-screen or tiled
// window comes back to the size that it had before.
void WindowMemory::capture() {
  const auto state = toolkit::window_state(m_window.get());
  if (!state) return;
  m_state.maximized = state->maximized;
  m_state.fullscreen = state->fullscreen;
  if (!state->maximized && !state->fullscreen && !state->tiled) {
    const shell::WindowSize size = toolkit::window_size(m_window.get());
    if (size.width > 0 && size.height > 0) m_state.size = m_remembered->remember(size);
  }
  m_state.zoom = webkit_web_view_get_zoom_level(m_view.get());
}

void WindowMemory::flush() {
  if (m_save_source != 0) {
    g_source_remove(m_save_source);
    m_save_source = 0;
  }
  capture();
  if (m_saved == m_state || m_file.empty()) return;
  m_saved = m_state;
  // Written, synced and renamed on the writer's thread: the sync can take long under another program's heavy
  // writing, and the window would stand still meanwhile.
  m_writer.submit([file = m_file, state = m_state, reported = m_reported_failure] {
    // Nothing throws out of the writer's thread; the state is written again after the next change.
    no_throw([&] {
      auto written = shell::write_window_state(file, state);
      // Once per run: a read-only state folder stays so.
      if (!written.has_value() && !reported->exchange(true))
        log_line("cannot save the window state in " + file.string() + ": " + written.error());
    });
  });
}

}  // namespace orvanto::gtk
