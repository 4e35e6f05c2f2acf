#pragma once

#include <glib-object.h>

#include <chrono>
#include <functional>
#include <type_traits>
#include <vector>

#include "base/no_throw.h"
#include "gtk/gobject_ptr.h"

// The one way in from GLib: every signal handler, source and async callback runs through `guarded`, so that no
// exception crosses the library's C frames, and a part's signal connections are made through its `Connections`,
// which undoes all of them in one call.
namespace orvanto::gtk {

namespace detail {

template <auto Handler, class F = decltype(Handler)>
struct Guard;

template <auto Handler, class R, class... Args>
struct Guard<Handler, R (*)(Args...)> {
  static R call(Args... args) noexcept {
    if constexpr (std::is_void_v<R>) {
      no_throw([&] { Handler(args...); });
    } else {
      // A handler that throws answers as if it had not been there: FALSE, nullptr, G_SOURCE_REMOVE.
      return no_throw(R{}, [&] { return Handler(args...); });
    }
  }
};

}  // namespace detail

// `Handler` (a function: a static member `on_<signal>` or a capture-less lambda turned into one) wrapped so that
// what it throws ends in the wrapper. Use it for signals, timeouts, idle sources and async callbacks alike:
// `g_timeout_add(ms, guarded<&Part::on_timer>, this)`.
template <auto Handler>
constexpr auto guarded = &detail::Guard<Handler>::call;

// Runs `fn` once after `delay` on the main loop, guarded; answers the source's id for g_source_remove. `fn` may
// capture: it is freed when the source goes.
inline guint add_timeout(std::chrono::milliseconds delay, std::function<void()> fn) {
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        no_throw(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A part's signal connections. Each one holds a reference to its object until it is undone, so the part can
// always undo it; `disconnect_all` (and the destructor) undo them all.
class Connections {
 public:
  Connections() = default;
  ~Connections() { disconnect_all(); }
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // Connects the guarded `Handler` to `signal` of `instance` with `data` as its user data.
  template <auto Handler>
  void connect(gpointer instance, const char* signal, gpointer data, GConnectFlags flags = GConnectFlags{}) {
    gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(guarded<Handler>), data, nullptr, flags);
    m_connections.push_back({hold(G_OBJECT(instance)), id});
  }

  void disconnect_all() {
    for (auto& connection : m_connections)
      g_signal_handler_disconnect(connection.instance.get(), connection.id);
    m_connections.clear();
  }

 private:
  struct Connection {
    GObjectPtr<GObject> instance;
    gulong id;
  };
  std::vector<Connection> m_connections;
};

}  // namespace orvanto::gtk
