#pragma once

// The pieces that both toolkit source files (toolkit_gtk3.cpp, toolkit_gtk4.cpp) build their watches from.
#include <functional>
#include <utility>

#include "base/no_throw.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"

namespace orvanto::gtk::toolkit::parts {

// A watch whose signal handlers hand `handler` plain values.
template <class Function>
class SignalWatch final : public Watch {
 public:
  explicit SignalWatch(Function fn) : handler(std::move(fn)) {}
  Function handler;
  Connections connections;
};

// A toolkit's state flags as the window's state.
template <class Flags>
WindowState state_from(Flags state, Flags maximized, Flags fullscreen, Flags minimized, Flags tiled) {
  return WindowState{.maximized = (state & maximized) != 0,
                     .fullscreen = (state & fullscreen) != 0,
                     .minimized = (state & minimized) != 0,
                     .tiled = (state & tiled) != 0};
}

// What a window key runs, as the user data of the toolkit's binding.
struct KeyAction {
  std::function<void()> run;

  static void free(gpointer action) { delete static_cast<KeyAction*>(action); }
  // Runs the action; the key press is used up either way.
  static gboolean use(gpointer action) {
    no_throw([&] { static_cast<KeyAction*>(action)->run(); });
    return TRUE;
  }
};

}  // namespace orvanto::gtk::toolkit::parts
