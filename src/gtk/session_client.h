#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "gtk/gobject_ptr.h"
#include "shell/session_end.h"

namespace orvanto::gtk {

// Keeps the launch's session client id for the session manager (DESKTOP_AUTOSTART_ID), and takes it out of the
// environment, so that the programs that the studio starts do not register under it. Called once, before GTK
// starts.
void take_session_startup_id();

// The program's part in the desktop session's end: it registers with the session manager on the session bus and
// answers its questions as `shell::SessionEnd` decides. Everything is asynchronous; without a session manager on
// the bus nothing happens and nothing is written.
class SessionClient {
 public:
  struct Hooks {
    std::function<void()> ask_window;    // close the window as the user would: the page is asked
    std::function<void()> close_now;     // close the window without asking; runs from the main loop
    std::function<bool()> person_asked;  // whether a dialog of the page waits for the user
  };

  explicit SessionClient(Hooks hooks);
  // Sends what is still unsent of an answer before the program ends.
  ~SessionClient();
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  // A dialog of the page came up; the window closes.
  void page_asks();
  void window_closing();

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
  static void on_answered(GObject* source, GAsyncResult* result, gpointer self);
  static void on_signal(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                        const char* name, GVariant* parameters, gpointer self);
  static gboolean on_close_now(gpointer self);

  void apply(const shell::SessionEffects& effects);

  Hooks m_hooks;
  shell::SessionEnd m_session;
  GObjectPtr<GCancellable> m_cancellable;
  GObjectPtr<GDBusConnection> m_bus;
  std::string m_client_path;  // once registered
  guint m_subscription = 0;
  guint m_close_source = 0;
  bool m_answered = false;  // an answer was sent
};

}  // namespace orvanto::gtk
