#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/icon.h"
#include "shell/window_fit.h"

// What GTK 3 and GTK 4 do differently beyond a spelling: GTK 3 hands the glue input events and the toplevel's
// state through widget signals carrying the event, GTK 4 through event controllers and the toplevel surface's
// properties. Each toolkit has its own source file (toolkit_gtk3.cpp, toolkit_gtk4.cpp, picked by the build);
// the glue sees the plain values below and stays one copy.
namespace orvanto::gtk::toolkit {

// Starts GTK on the default display, and names the program's class there (X11's WM_CLASS, which desktops match
// against the desktop entry's StartupWMClass). False when no display can be opened.
bool start(const char* program_class);

// The default icon of every window: `name` in the icon theme. GTK 3 takes the straight RGBA pixels of `icon`;
// GTK 4 takes icons by name only, so where the theme lacks `name` (a run from the build tree) the pixels are
// written as a PNG under the user's runtime folder, which the theme then searches.
void set_default_icon(const char* name, const Icon& icon);

// The X server's current time for a focus request that came from no input event of ours, or GDK_CURRENT_TIME
// off X11 and before `window` is realized.
std::uint32_t server_time(GtkWindow* window);

// The work area (the screen less panels and docks) of the monitor that a new window most likely appears on, in
// application pixels (the monitor's scale divided out): GTK 3's primary monitor, else its first; GTK 4 knows no
// primary one and takes its first. Off X11, GTK 4 knows no work area and gives the whole monitor. None when the
// display knows no monitor.
std::optional<shell::WindowSize> first_work_area(GdkDisplay* display);

// Asks for `window` to appear in the middle of its monitor's work area, also where no window manager places it.
// GTK 3 does it itself; GTK 4 has no call for it, so on X11 the window is moved there when it is made, and on
// Wayland the compositor places it.
void center_window(GtkWindow* window);

// The colour that the display server fills the realized `window` with as soon as it is mapped, before the
// toolkit's first frame (without it an X server shows black there), or none again. On X11 only: GTK 3 through its
// window's background, GTK 4 on the surface's X window itself; a Wayland compositor shows nothing before a frame.
void set_window_backdrop(GtkWidget* window, const GdkRGBA* colour);

// A watch on a widget's or window's events: undone when it goes.
class Watch {
 public:
  Watch() = default;
  virtual ~Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};
using WatchPtr = std::unique_ptr<Watch>;

// --- Keys ------------------------------------------------------------------------------------------------------

struct Keystroke {
  guint keyval = 0;   // in the active keyboard group
  guint keycode = 0;  // the hardware key
  guint group = 0;    // the active keyboard group
  GdkModifierType modifiers{};
  GdkDisplay* display = nullptr;
};

// Whether a key watch sees a press before the widget's own handling or only what the widget let go by. After the
// widget is for the engine's view: GTK 3 hands a press that the page let go by on to the view's later handlers,
// GTK 4 sees it come back to the view from the display's queue, where the engine puts it.
enum class KeyPhase { BeforeWidget, AfterWidget };

// Hands `handler` the key presses that reach `widget`; a press that it answers true for goes no further.
WatchPtr watch_key_presses(GtkWidget* widget, KeyPhase phase, std::function<bool(const Keystroke&)> handler);

#if !GTK_CHECK_VERSION(4, 0, 0)
// A GTK 3 key event as a key press, for the handlers that still take the event itself.
Keystroke key_press(const GdkEventKey& event);
#endif

struct WindowKey {
  guint keyval = 0;
  GdkModifierType modifiers{};
  std::function<void()> run;
};

// Binds `keys` on `window` so that they act before the focused widget sees the press, wherever the focus is.
void bind_window_keys(GtkWindow* window, std::vector<WindowKey> keys);

// --- Pointer ---------------------------------------------------------------------------------------------------

struct ScrollMotion {
  enum class Kind {
    Notch,   // a wheel's click: `direction`
    Smooth,  // a smooth scroll by `dy` wheel clicks (negative: up)
    Stop,    // the fingers left the touchpad
  };
  Kind kind = Kind::Smooth;
  GdkScrollDirection direction = GDK_SCROLL_SMOOTH;
  double dy = 0;
  GdkModifierType modifiers{};
};

// Hands `handler` each scroll over `widget` before the widget's own handling; one that it answers true for goes
// no further. (A stop's answer changes nothing on GTK 4.)
WatchPtr watch_scrolls(GtkWidget* widget, std::function<bool(const ScrollMotion&)> handler);

// Hands `handler` each press of any mouse button over `widget` (the button's number) before the widget's own
// handling; one that it answers true for goes no further.
WatchPtr watch_button_presses(GtkWidget* widget, std::function<bool(guint button)> handler);

// --- The window's state ----------------------------------------------------------------------------------------

struct WindowState {
  bool maximized = false;
  bool fullscreen = false;
  bool minimized = false;
  bool tiled = false;

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The close button and the window manager's close: `handler` runs and the window stays (the handler decides
// what follows).
WatchPtr watch_close_requests(GtkWindow* window, std::function<void()> handler);
// Each change of the window's state, once it is on screen.
WatchPtr watch_window_state(GtkWindow* window, std::function<void(const WindowState&)> handler);
// Each change of the window's size (and on GTK 3 of its place).
WatchPtr watch_window_size(GtkWindow* window, std::function<void()> handler);

// The window's state now; none while it is not on screen.
std::optional<WindowState> window_state(GtkWindow* window);
// The window's size now, without its frame, in application pixels.
shell::WindowSize window_size(GtkWindow* window);

}  // namespace orvanto::gtk::toolkit
