// GTK 4: input events come through event controllers that a widget holds, the toplevel's state through its
// surface's properties and its size through the window's default size.
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "gtk/display_backends.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"
#include "gtk/toolkit_parts.h"

namespace orvanto::gtk::toolkit {

namespace {

// GTK 4 reports a touchpad's smooth scroll in surface pixels where GTK 3 reported it in wheel clicks; the
// compositor's ten pixels made one click there.
constexpr double SURFACE_PIXELS_PER_CLICK = 10.0;

WindowState state_of(GdkToplevelState state) {
  return parts::state_from(state, GDK_TOPLEVEL_STATE_MAXIMIZED, GDK_TOPLEVEL_STATE_FULLSCREEN,
                           GDK_TOPLEVEL_STATE_MINIMIZED, GDK_TOPLEVEL_STATE_TILED);
}

struct EventUnref {
  void operator()(GdkEvent* event) const { gdk_event_unref(event); }
};
using EventRef = std::unique_ptr<GdkEvent, EventUnref>;

// One event controller that the watch adds to a widget and takes away again.
template <class Function>
class ControllerWatch final : public Watch {
 public:
  // Adopts the new `controller`; `attach` adds it to `widget` once its signals are connected.
  ControllerWatch(GtkWidget* widget, GtkEventController* controller, Function fn)
      : handler(std::move(fn)), m_widget(hold(widget)), m_controller(controller) {}
  ~ControllerWatch() override {
    connections.disconnect_all();
    if (gtk_event_controller_get_widget(m_controller.get()) == m_widget.get())
      gtk_widget_remove_controller(m_widget.get(), m_controller.get());
  }

  GtkEventController* controller() const { return m_controller.get(); }
  void attach() {
    // The widget takes a reference of its own.
    gtk_widget_add_controller(m_widget.get(), GTK_EVENT_CONTROLLER(g_object_ref(m_controller.get())));
  }

  Function handler;
  Connections connections;

 private:
  GObjectPtr<GtkWidget> m_widget;
  GObjectPtr<GtkEventController> m_controller;
};

// What a key watch holds: its handler, and after the widget the presses that it let go by to the widget.
struct KeyHandling {
  // GTK 4 runs a widget's controllers newest first, so even in the bubble phase a watch that the glue adds sees a
  // press before the widget's own controller. The one widget watched after its handling is the engine's view: it
  // takes every press for the page and puts each that the page let go by back in the display's queue, the same
  // event, which then comes through the controllers again. So the watch lets each press go by the first time and
  // acts on one that comes back. The page answers in order; a few presses may be on their way at once.
  static constexpr std::size_t MAX_LET_GO = 8;

  std::function<bool(const Keystroke&)> handle;
  KeyPhase phase;
  std::deque<EventRef> let_go{};  // oldest first

  // Whether `event` is a press let go by before, which it then forgets.
  bool came_back(GdkEvent* event) {
    const auto found = std::ranges::find(let_go, event, &EventRef::get);
    if (found == let_go.end()) return false;
    let_go.erase(found);
    return true;
  }
  void remember(GdkEvent* event) {
    if (let_go.size() == MAX_LET_GO) let_go.pop_front();
    let_go.emplace_back(gdk_event_ref(event));
  }
};

using KeyWatch = ControllerWatch<KeyHandling>;
using ScrollWatch = ControllerWatch<std::function<bool(const ScrollMotion&)>>;
using ButtonWatch = ControllerWatch<std::function<bool(guint)>>;

template <class Function>
using SignalWatch = parts::SignalWatch<Function>;

using PlainWatch = SignalWatch<std::function<void()>>;

// The window's state lives on its surface, which exists while the window is realized.
class StateWatch final : public Watch {
 public:
  explicit StateWatch(std::function<void(const WindowState&)> fn) : handler(std::move(fn)) {}
  ~StateWatch() override {
    surface_connections.disconnect_all();
    window_connections.disconnect_all();
  }
  std::function<void(const WindowState&)> handler;
  Connections window_connections;
  Connections surface_connections;
};

gboolean on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                        gpointer data) {
  const Keystroke press{
      .keyval = keyval,
      .keycode = keycode,
      .group = gtk_event_controller_key_get_group(controller),
      .modifiers = state,
      .display = gtk_widget_get_display(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller))),
  };
  KeyHandling& handling = static_cast<KeyWatch*>(data)->handler;
  if (handling.phase == KeyPhase::AfterWidget) {
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    if (event == nullptr) return FALSE;
    if (!handling.came_back(event)) {
      handling.remember(event);
      return FALSE;  // the widget's first
    }
  }
  return handling.handle(press) ? TRUE : FALSE;
}

gboolean on_scroll(GtkEventControllerScroll* controller, gdouble, gdouble dy, gpointer data) {
  auto* events = GTK_EVENT_CONTROLLER(controller);
  ScrollMotion motion{.dy = dy, .modifiers = gtk_event_controller_get_current_event_state(events)};
  GdkEvent* event = gtk_event_controller_get_current_event(events);
  const GdkScrollDirection direction = event != nullptr ? gdk_scroll_event_get_direction(event) : GDK_SCROLL_SMOOTH;
  if (direction != GDK_SCROLL_SMOOTH) {
    motion.kind = ScrollMotion::Kind::Notch;
    motion.direction = direction;
  } else if (gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE) {
    motion.dy = dy / SURFACE_PIXELS_PER_CLICK;
  }
  return static_cast<ScrollWatch*>(data)->handler(motion) ? TRUE : FALSE;
}

void on_scroll_end(GtkEventControllerScroll* controller, gpointer data) {
  static_cast<ScrollWatch*>(data)->handler(ScrollMotion{
      .kind = ScrollMotion::Kind::Stop,
      .modifiers = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller)),
  });
}

gboolean on_button_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  // Every press, as GTK 3 hands every press of a double click too.
  if (gdk_event_get_event_type(event) != GDK_BUTTON_PRESS) return FALSE;
  return static_cast<ButtonWatch*>(data)->handler(gdk_button_event_get_button(event)) ? TRUE : FALSE;
}

gboolean on_close_request(GtkWindow*, gpointer data) {
  static_cast<PlainWatch*>(data)->handler();
  return TRUE;
}

void on_default_size(GObject*, GParamSpec*, gpointer data) {
  static_cast<PlainWatch*>(data)->handler();
}

void on_surface_state(GObject* surface, GParamSpec*, gpointer data) {
  static_cast<StateWatch*>(data)->handler(state_of(gdk_toplevel_get_state(GDK_TOPLEVEL(surface))));
}

void follow_surface(GtkWidget* window, StateWatch* watch) {
  watch->surface_connections.disconnect_all();
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface != nullptr && GDK_IS_TOPLEVEL(surface))
    watch->surface_connections.connect<&on_surface_state>(surface, "notify::state", watch);
}

void on_realize(GtkWidget* window, gpointer data) {
  follow_surface(window, static_cast<StateWatch*>(data));
}

void on_unrealize(GtkWidget*, gpointer data) {
  static_cast<StateWatch*>(data)->surface_connections.disconnect_all();
}

gboolean on_shortcut(GtkWidget*, GVariant*, gpointer action) {
  return parts::KeyAction::use(action);
}

// The folder in the user's runtime folder that the icon theme also searches: the program's icon is written
// there, as a package installs it, when the theme has none.
void provide_icon(GtkIconTheme* theme, const char* name, const Icon& icon) {
  if (icon.width == 0 || icon.width != icon.height || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return;
  const std::string size = std::to_string(icon.width);
  g_autofree char* search_path = g_build_filename(g_get_user_runtime_dir(), name, "icons", nullptr);
  g_autofree char* folder = g_build_filename(search_path, "hicolor", (size + "x" + size).c_str(), "apps", nullptr);
  const std::string file = std::string(folder) + G_DIR_SEPARATOR_S + name + ".png";
  if (!g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) {
    if (g_mkdir_with_parents(folder, 0700) != 0) return;
    g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    g_autoptr(GdkTexture) texture = gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                           GDK_MEMORY_R8G8B8A8, bytes, std::size_t{icon.width} * 4);
    // Another run may write the same file meanwhile: each writes its own and renames it into place.
    const std::string partial = file + "." + std::to_string(getpid());
    if (!gdk_texture_save_to_png(texture, partial.c_str()) || g_rename(partial.c_str(), file.c_str()) != 0) {
      g_remove(partial.c_str());
      return;
    }
  }
  gtk_icon_theme_add_search_path(theme, search_path);
}

}  // namespace

bool start(const char* program_class) {
  if (!gtk_init_check()) return false;
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_program_class(display, program_class);
#endif
  (void)program_class;
  return true;
}

void set_default_icon(const char* name, const Icon& icon) {
  if (GdkDisplay* display = gdk_display_get_default()) {
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    if (!gtk_icon_theme_has_icon(theme, name)) provide_icon(theme, name, icon);
  }
  gtk_window_set_default_icon_name(name);
}

std::optional<shell::WindowSize> first_work_area(GdkDisplay* display) {
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
  g_autoptr(GdkMonitor) monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
  GdkRectangle area{};
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_MONITOR(monitor)) {
    gdk_x11_monitor_get_workarea(monitor, &area);
    return shell::WindowSize{area.width, area.height};
  }
#endif
  gdk_monitor_get_geometry(monitor, &area);
  return shell::WindowSize{area.width, area.height};
}

#ifdef GDK_WINDOWING_X11
namespace {

// Moves the window's X11 window to the middle of the first monitor's work area before it is mapped.
void on_realize_center(GtkWidget* widget, gpointer) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return;
  g_autoptr(GdkMonitor) monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
  GdkRectangle area{};
  gdk_x11_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
  const int scale = gdk_surface_get_scale_factor(surface);
  const int x = area.x + std::max(0, (area.width - width) / 2);
  const int y = area.y + std::max(0, (area.height - height) / 2);
  XMoveWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), x * scale, y * scale);
}

}  // namespace
#endif

void center_window(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  g_signal_connect(window, "realize", G_CALLBACK(guarded<&on_realize_center>), nullptr);
#else
  (void)window;
#endif
}

#ifdef GDK_WINDOWING_X11
namespace {

// `value` (0 to 1) as the bits of one colour channel under `mask` of a true-colour pixel.
unsigned long channel_bits(double value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long most = mask >> shift;
  return (static_cast<unsigned long>(std::lround(std::clamp(value, 0.0, 1.0) * static_cast<double>(most))) << shift) &
         mask;
}

}  // namespace
#endif

void set_window_backdrop(GtkWidget* window, const GdkRGBA* colour) {
#ifdef GDK_WINDOWING_X11
  // GTK 4 makes its X windows without a background, so the server leaves whatever was under them until GTK's
  // first frame; the colour is set on the X window itself.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const Window xid = gdk_x11_surface_get_xid(surface);
  if (colour == nullptr) {
    XSetWindowBackgroundPixmap(display, xid, None);  // as GTK makes it
    return;
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, xid, &attributes) == 0 || attributes.visual == nullptr) return;
  const Visual& visual = *attributes.visual;
  unsigned long pixel = channel_bits(colour->red, visual.red_mask) | channel_bits(colour->green, visual.green_mask) |
                        channel_bits(colour->blue, visual.blue_mask);
  // An alpha visual keeps its alpha in the bits that no colour uses: opaque.
  if (attributes.depth == 32) pixel |= 0xFFFFFFFFUL & ~(visual.red_mask | visual.green_mask | visual.blue_mask);
  XSetWindowBackground(display, xid, pixel);
#else
  (void)window;
  (void)colour;
#endif
}

std::uint32_t server_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) return gdk_x11_get_server_time(surface);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

WatchPtr watch_key_presses(GtkWidget* widget, KeyPhase phase, std::function<bool(const Keystroke&)> handler) {
  auto watch = std::make_unique<KeyWatch>(widget, gtk_event_controller_key_new(),
                                          KeyHandling{.handle = std::move(handler), .phase = phase, .let_go = {}});
  // The capture phase comes before the widget's own controllers. After them, a press that the widget let go by
  // comes back (KeyHandling).
  gtk_event_controller_set_propagation_phase(watch->controller(),
                                             phase == KeyPhase::AfterWidget ? GTK_PHASE_BUBBLE : GTK_PHASE_CAPTURE);
  watch->connections.connect<&on_key_pressed>(watch->controller(), "key-pressed", watch.get());
  watch->attach();
  return watch;
}

void bind_window_keys(GtkWindow* window, std::vector<WindowKey> keys) {
  GtkEventController* controller = gtk_shortcut_controller_new();
  // The window's shortcuts, tried in the capture phase: before the focused widget sees the press.
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller), GTK_SHORTCUT_SCOPE_GLOBAL);
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  for (auto& key : keys) {
    GtkShortcutAction* action =
        gtk_callback_action_new(on_shortcut, new parts::KeyAction{std::move(key.run)}, parts::KeyAction::free);
    // The controller takes the shortcut, which takes the trigger and the action.
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(key.keyval, key.modifiers), action));
  }
  gtk_widget_add_controller(GTK_WIDGET(window), controller);  // the window takes it
}

WatchPtr watch_scrolls(GtkWidget* widget, std::function<bool(const ScrollMotion&)> handler) {
  auto watch = std::make_unique<ScrollWatch>(
      widget, gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES), std::move(handler));
  // Before the widget's own scrolling.
  gtk_event_controller_set_propagation_phase(watch->controller(), GTK_PHASE_CAPTURE);
  watch->connections.connect<&on_scroll>(watch->controller(), "scroll", watch.get());
  watch->connections.connect<&on_scroll_end>(watch->controller(), "scroll-end", watch.get());
  watch->attach();
  return watch;
}

WatchPtr watch_button_presses(GtkWidget* widget, std::function<bool(guint button)> handler) {
  // The plain events rather than a gesture: a gesture that let a press go by would still take part in the
  // widget's sequence of presses, and the view's next right click would open no menu.
  auto watch = std::make_unique<ButtonWatch>(widget, gtk_event_controller_legacy_new(), std::move(handler));
  // Before the widget's own presses; a press that the handler took goes no further.
  gtk_event_controller_set_propagation_phase(watch->controller(), GTK_PHASE_CAPTURE);
  watch->connections.connect<&on_button_event>(watch->controller(), "event", watch.get());
  watch->attach();
  return watch;
}

WatchPtr watch_close_requests(GtkWindow* window, std::function<void()> handler) {
  auto watch = std::make_unique<PlainWatch>(std::move(handler));
  watch->connections.connect<&on_close_request>(window, "close-request", watch.get());
  return watch;
}

WatchPtr watch_window_state(GtkWindow* window, std::function<void(const WindowState&)> handler) {
  auto watch = std::make_unique<StateWatch>(std::move(handler));
  watch->window_connections.connect<&on_realize>(window, "realize", watch.get());
  watch->window_connections.connect<&on_unrealize>(window, "unrealize", watch.get());
  if (gtk_widget_get_realized(GTK_WIDGET(window))) follow_surface(GTK_WIDGET(window), watch.get());
  return watch;
}

WatchPtr watch_window_size(GtkWindow* window, std::function<void()> handler) {
  // GTK 4's default size follows the window's size while it is neither maximized, full-screen nor tiled.
  auto watch = std::make_unique<PlainWatch>(std::move(handler));
  watch->connections.connect<&on_default_size>(window, "notify::default-width", watch.get());
  watch->connections.connect<&on_default_size>(window, "notify::default-height", watch.get());
  return watch;
}

std::optional<WindowState> window_state(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface) || !gtk_widget_get_mapped(GTK_WIDGET(window)))
    return std::nullopt;
  return state_of(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)));
}

shell::WindowSize window_size(GtkWindow* window) {
  shell::WindowSize size;
  gtk_window_get_default_size(window, &size.width, &size.height);
  return size;
}

}  // namespace orvanto::gtk::toolkit
