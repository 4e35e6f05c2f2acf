#include "gtk/closing.h"

#include <utility>

#include "base/log.h"

namespace orvanto::gtk {

namespace {

// The document that the page is left for when it is asked: nothing to fetch, nothing to run.
constexpr const char* LEAVING_ADDRESS = "about:blank";

}  // namespace

WindowCloser::WindowCloser(WebKitWebView* view, std::function<void()> close_window)
    : m_view(hold(view)), m_close_window(std::move(close_window)) {}

WindowCloser::~WindowCloser() {
  stop_timer();
  if (m_close_source != 0) g_source_remove(m_close_source);
}

void WindowCloser::request() {
  apply(m_closing.close_asked(webkit_web_view_get_is_web_process_responsive(m_view.get()) != FALSE));
}

void WindowCloser::dialog_opened() {
  apply(m_closing.dialog_opened());
}

void WindowCloser::dialog_closed(shell::ScriptDialogKind kind, shell::DialogAnswer answer) {
  apply(m_closing.dialog_closed(kind, answer));
}

void WindowCloser::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) apply(m_closing.page_agreed());
}

gboolean WindowCloser::on_timer(gpointer data) {
  auto* self = static_cast<WindowCloser*>(data);
  self->m_timer = 0;
  try {
    self->apply(self->m_closing.timer_fired());
  } catch (...) {
    // No exception crosses a GLib frame.
  }
  return G_SOURCE_REMOVE;
}

gboolean WindowCloser::on_close_now(gpointer data) {
  auto* self = static_cast<WindowCloser*>(data);
  self->m_close_source = 0;
  try {
    // Ends the window and with it this part: nothing of `self` is touched after.
    self->m_close_window();
  } catch (...) {
    // No exception crosses a GLib frame.
  }
  return G_SOURCE_REMOVE;
}

void WindowCloser::apply(const shell::ClosingEffects& effects) {
  using Kind = shell::ClosingEffect::Kind;
  for (const auto& effect : effects) {
    switch (effect.kind) {
      case Kind::AskPage:
        // The engine runs the page's `beforeunload` before the load starts, with no time limit of its own.
        webkit_web_view_load_uri(m_view.get(), LEAVING_ADDRESS);
        break;
      case Kind::StartTimer:
        stop_timer();
        m_timer = g_timeout_add(static_cast<guint>(effect.delay.count()), on_timer, this);
        break;
      case Kind::StopTimer:
        stop_timer();
        break;
      case Kind::Close:
        // Not inside the engine's signal that may have brought the answer: the window and its view go at once.
        stop_timer();
        if (m_close_source == 0) m_close_source = g_idle_add(on_close_now, this);
        break;
      case Kind::Log:
        log_line(effect.text);
        break;
    }
  }
}

void WindowCloser::stop_timer() {
  if (m_timer != 0) g_source_remove(m_timer);
  m_timer = 0;
}

}  // namespace orvanto::gtk
