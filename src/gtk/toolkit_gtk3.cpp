// GTK 3: input events and the toplevel's state come as widget signals that carry the event.
#include <cstddef>
#include <utility>

#include "gtk/display_backends.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"
#include "gtk/toolkit_parts.h"

namespace orvanto::gtk::toolkit {

namespace {

// ICONIFIED is GTK 3's flag for minimized; parts::state_from reads the four flags out of the one
// mask.
WindowState state_of(GdkWindowState state) {
  return parts::state_from(state, GDK_WINDOW_STATE_MAXIMIZED, GDK_WINDOW_STATE_FULLSCREEN, GDK_WINDOW_STATE_ICONIFIED,
                           GDK_WINDOW_STATE_TILED);
}

template <class Function>
using SignalWatch = parts::SignalWatch<Function>;

using KeyWatch = SignalWatch<std::function<bool(const Keystroke&)>>;
using ScrollWatch = SignalWatch<std::function<bool(const ScrollMotion&)>>;
using ButtonWatch = SignalWatch<std::function<bool(guint)>>;
using StateWatch = SignalWatch<std::function<void(const WindowState&)>>;
using PlainWatch = SignalWatch<std::function<void()>>;

// Runs through guarded (by Connections), so a handler that throws counts as FALSE and the press
// goes on to the widget.
gboolean on_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  return static_cast<KeyWatch*>(data)->handler(key_press(*event)) ? TRUE : FALSE;
}

gboolean on_scroll_event(GtkWidget*, GdkEventScroll* event, gpointer data) {
  // Kind starts as Smooth: a wheel's discrete direction makes it a Notch, and a smooth event
  // marked as the end of a touchpad scroll makes it a Stop; dy is GTK 3's delta_y, already in
  // wheel clicks.
  ScrollMotion motion{
      .direction = event->direction, .dy = event->delta_y, .modifiers = static_cast<GdkModifierType>(event->state)};
  if (event->direction != GDK_SCROLL_SMOOTH)
    motion.kind = ScrollMotion::Kind::Notch;
  else if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event)))
    motion.kind = ScrollMotion::Kind::Stop;
  return static_cast<ScrollWatch*>(data)->handler(motion) ? TRUE : FALSE;
}

gboolean on_button_press_event(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Answering FALSE for those lets the widget see its double and triple clicks untouched.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;  // the second and third press of a double click
  return static_cast<ButtonWatch*>(data)->handler(event->button) ? TRUE : FALSE;
}

// TRUE stops GTK's default handling, which would destroy the window.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<PlainWatch*>(data)->handler();
  return TRUE;
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<StateWatch*>(data)->handler(state_of(event->new_window_state));
  return FALSE;
}

// GTK 3 sends configure-event for moves as well as resizes, so the handler also runs when only the
// place changed; FALSE lets GTK's own handling of the new size go on.
gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<PlainWatch*>(data)->handler();
  return FALSE;
}

// The closure's data is the key's KeyAction; its answer tells the accel group whether the key was
// taken.
gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer action) {
  return parts::KeyAction::use(action);
}

}  // namespace

bool start(const char* program_class) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // GTK's start-up sets the class to the capitalised program name whatever was set before, so it is set after.
  gdk_set_program_class(program_class);
  return true;
}

void set_default_icon(const char*, const Icon& icon) {
  // The pixels must be exactly width × height × 4 bytes: a 48 × 48 icon needs 9216. Any other
  // size, or a zero side, leaves the default icon unset. The name is not used on GTK 3.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  // The bytes wrap the icon's own buffer without copying it, so that buffer must outlive the
  // pixbuf.
  g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  // Eight bits per channel with alpha, four bytes per pixel, rows packed with no padding.
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
}

std::optional<shell::WindowSize> first_work_area(GdkDisplay* display) {
  // A display may have no primary monitor; monitor 0 is the fallback, and only a display with
  // neither gives none.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return shell::WindowSize{area.width, area.height};
}

void center_window(GtkWindow* window) {
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

void set_window_backdrop(GtkWidget* window, const GdkRGBA* colour) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  // Before the window is realized it has no GdkWindow, and nothing is set.
  if (gdk_window == nullptr) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (colour != nullptr)
    gdk_window_set_background_rgba(gdk_window, colour);
  else
    gdk_window_set_background_pattern(gdk_window, nullptr);  // as GTK leaves it
  G_GNUC_END_IGNORE_DEPRECATIONS
}

std::uint32_t server_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Only a realized window on an X11 display can ask the server; anything else gets
  // GDK_CURRENT_TIME.
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

// An event without a window takes the default display.
Keystroke key_press(const GdkEventKey& event) {
  return Keystroke{
      .keyval = event.keyval,
      .keycode = event.hardware_keycode,
      .group = event.group,
      .modifiers = static_cast<GdkModifierType>(event.state),
      .display = event.window != nullptr ? gdk_window_get_display(event.window) : gdk_display_get_default(),
  };
}

WatchPtr watch_key_presses(GtkWidget* widget, KeyPhase phase, std::function<bool(const Keystroke&)> handler) {
  auto watch = std::make_unique<KeyWatch>(std::move(handler));
  // AfterWidget connects after the widget's class handler, so the watch sees only presses that the
  // widget left unhandled. The connection lives in the watch: dropping the WatchPtr disconnects
  // it, and the watch pointer passed as user data stays valid until then.
  watch->connections.connect<&on_key_press_event>(widget, "key-press-event", watch.get(),
                                                  phase == KeyPhase::AfterWidget ? G_CONNECT_AFTER : GConnectFlags{});
  return watch;
}

void bind_window_keys(GtkWindow* window, std::vector<WindowKey> keys) {
  // This reference is dropped at the end of the function, after the window has taken its own.
  g_autoptr(GtkAccelGroup) group = gtk_accel_group_new();
  for (auto& key : keys) {
    // Each key gets a closure that owns a KeyAction holding the key's action; the closure's
    // finalize notify frees it when the group lets the closure go.
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator), new parts::KeyAction{std::move(key.run)},
                                       [](gpointer action, GClosure*) { parts::KeyAction::free(action); });
    gtk_accel_group_connect(group, key.keyval, key.modifiers, GTK_ACCEL_VISIBLE, closure);  // sinks it
  }
  gtk_window_add_accel_group(window, group);  // the window keeps its own reference
}

WatchPtr watch_scrolls(GtkWidget* widget, std::function<bool(const ScrollMotion&)> handler) {
  auto watch = std::make_unique<ScrollWatch>(std::move(handler));
  watch->connections.connect<&on_scroll_event>(widget, "scroll-event", watch.get());
  return watch;
}

WatchPtr watch_button_presses(GtkWidget* widget, std::function<bool(guint button)> handler) {
  auto watch = std::make_unique<ButtonWatch>(std::move(handler));
  watch->connections.connect<&on_button_press_event>(widget, "button-press-event", watch.get());
  return watch;
}

WatchPtr watch_close_requests(GtkWindow* window, std::function<void()> handler) {
  auto watch = std::make_unique<PlainWatch>(std::move(handler));
  watch->connections.connect<&on_delete_event>(window, "delete-event", watch.get());
  return watch;
}

WatchPtr watch_window_state(GtkWindow* window, std::function<void(const WindowState&)> handler) {
  auto watch = std::make_unique<StateWatch>(std::move(handler));
  watch->connections.connect<&on_window_state_event>(window, "window-state-event", watch.get());
  return watch;
}

WatchPtr watch_window_size(GtkWindow* window, std::function<void()> handler) {
  auto watch = std::make_unique<PlainWatch>(std::move(handler));
  watch->connections.connect<&on_configure_event>(window, "configure-event", watch.get());
  return watch;
}

std::optional<WindowState> window_state(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr) return std::nullopt;
  const GdkWindowState state = gdk_window_get_state(gdk_window);
  // A withdrawn window is not on screen, so it gives none, just as an unrealized one does.
  if ((state & GDK_WINDOW_STATE_WITHDRAWN) != 0) return std::nullopt;
  return state_of(state);
}

shell::WindowSize window_size(GtkWindow* window) {
  shell::WindowSize size;
  gtk_window_get_size(window, &size.width, &size.height);
  return size;
}

}  // namespace orvanto::gtk::toolkit
