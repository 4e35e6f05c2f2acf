#pragma once

#include "gtk/engine.h"

#include <functional>
#include <memory>

#include "gtk/gobject_ptr.h"
#include "gtk/session_client.h"
#include "shell/page_life.h"
#include "shell/test_settings.h"

namespace orvanto::gtk {

// Carries out `shell::PageLife`: closes the window after the page's one chance to ask, answers the desktop
// session manager (through the `SessionClient` that it starts once the page has loaded) without leaving the page,
// and tells the recovery when a dialog of the page waits for a person.
//
// The page is asked whether it may go by leaving it for an empty document (its `beforeunload` handler may have
// the user choose to stay; once that load starts, the page has let go). The engine's own way to ask,
// webkit_web_view_try_close(), is not used: when the page does not answer within a moment (well under a second)
// it closes the page without asking, so a page busy for a moment (a heavy frame of the 3D office, a loaded
// machine) would lose what the user typed.
//
// The session manager's question is answered by a probe in a script world of the shell's own: it runs the page's
// `beforeunload` handlers on an event of its own making and reads whether one of them would ask. The page stays
// as it is; a handler may see the event (it is not trusted) and answer otherwise than for a real leave.
class PageLife {
 public:
  struct Hooks {
    std::function<void()> person_waits;     // a dialog of the page waits for a person
    std::function<void()> person_answered;  // the person answered it
    std::function<void()> close_window;     // ends the window; runs from the main loop, never inside a signal
  };

  PageLife(WebKitWebView* view, Hooks hooks);
  ~PageLife();
  PageLife(const PageLife&) = delete;
  PageLife& operator=(const PageLife&) = delete;

  // The view's loads, from the page view.
  void load_changed(WebKitLoadEvent event);
  // A script dialog of the page came up, or ended with `answer`.
  void dialog_opened(shell::ScriptDialogKind kind);
  void dialog_closed(shell::ScriptDialogKind kind, shell::DialogAnswer answer);
  // The user asked to close the window (Ctrl+Q, the close button, the window manager's close).
  void close_asked();
  shell::Leaving leaving() const { return m_life.leaving(); }

 private:
  static gboolean on_close_timer(gpointer self);
  static gboolean on_query_timer(gpointer self);
  static gboolean on_close_now(gpointer self);
  static void on_probed(GObject* view, GAsyncResult* result, gpointer self);

  void apply(const shell::PageLifeEffects& effects);
  void start_timer(shell::PageTimer timer, std::chrono::milliseconds delay);
  void stop_timer(shell::PageTimer timer);
  void probe();
  void join_session();

  GObjectPtr<WebKitWebView> m_view;
  Hooks m_hooks;
  shell::PageLife m_life{shell::test_settings().answer_bound.value_or(shell::PageLife::ANSWER_BOUND)};
  std::unique_ptr<SessionClient> m_session;  // from the first finished load: nothing of it on the way to the page
  GObjectPtr<GCancellable> m_probe;          // the probe under way
  guint m_close_timer = 0;
  guint m_query_timer = 0;
  guint m_close_source = 0;
};

}  // namespace orvanto::gtk
