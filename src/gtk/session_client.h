#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "gtk/gobject_ptr.h"

namespace orvanto::gtk {

// Keeps the launch's session client id for the session manager (DESKTOP_AUTOSTART_ID), and takes it out of the
// environment, so that the programs that the studio starts do not register under it. Called once, before GTK
// starts (GTK 4 has already taken it out of the environment then: it is read from the launch's own).
void take_session_startup_id();

// The program's line to the desktop session manager: it registers on the session bus, hands the manager's
// signals to its hooks and sends the answers that `shell::PageLife` decides. Everything is asynchronous; without a
// session manager on the bus nothing happens and nothing is written.
class SessionClient {
 public:
  struct Hooks {
    std::function<void()> query;      // may the session end? Answered through `answer`
    std::function<void()> end;        // the session ends now; answered through `answer`
    std::function<void()> cancelled;  // the end was called off
    std::function<void()> stop;       // the program is to end
  };

  explicit SessionClient(Hooks hooks);
  // Sends what is still unsent of an answer before the program ends.
  ~SessionClient();
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  // Answers the session manager's last question: `ok`, or not with `reason`, which it shows the user.
  void answer(bool ok, const std::string& reason);

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
  static void on_answered(GObject* source, GAsyncResult* result, gpointer self);
  static void on_signal(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                        const char* name, GVariant* parameters, gpointer self);

  Hooks m_hooks;
  GObjectPtr<GCancellable> m_cancellable;
  GObjectPtr<GDBusConnection> m_bus;
  std::string m_client_path;  // once registered
  guint m_subscription = 0;
  bool m_answered = false;  // an answer was sent
};

}  // namespace orvanto::gtk
