#include "gtk/page_life.h"

#include <utility>

#include "base/log.h"
#include "gtk/signals.h"

namespace orvanto::gtk {

namespace {

// The document that the page is left for when it is asked: nothing to fetch, nothing to run.
constexpr const char* LEAVING_ADDRESS = "about:blank";

// The script world of the probe: the page's own scripts cannot reach its variables.
constexpr const char* PROBE_WORLD = "orvanto-page-life";

// Runs the page's `beforeunload` handlers on an event of the probe's own and answers whether one of them would
// ask: it cancels the event or gives it a return value, as a handler that wants the leave-page question does
// (a handler property that returns a text does the latter). Where the engine cannot make that event, a plain
// cancellable one still sees the handlers that cancel it.
constexpr const char* PROBE_SCRIPT = R"js(
(() => {
  let event;
  try {
    event = document.createEvent('BeforeUnloadEvent');
    event.initEvent('beforeunload', false, true);
  } catch (error) {
    event = new Event('beforeunload', {cancelable: true});
  }
  window.dispatchEvent(event);
  return event.defaultPrevented || (typeof event.returnValue === 'string' && event.returnValue !== '');
})()
)js";

}  // namespace

PageLife::PageLife(WebKitWebView* view, Hooks hooks) : m_view(hold(view)), m_hooks(std::move(hooks)) {}

PageLife::~PageLife() {
  if (m_probe) g_cancellable_cancel(m_probe.get());
  stop_timer(shell::PageTimer::Close);
  stop_timer(shell::PageTimer::Query);
  if (m_close_source != 0) g_source_remove(m_close_source);
}

void PageLife::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) apply(m_life.load_started());
  if (event == WEBKIT_LOAD_FINISHED) apply(m_life.load_finished());
}

void PageLife::dialog_opened(shell::ScriptDialogKind kind) {
  apply(m_life.dialog_opened(kind));
}

void PageLife::dialog_closed(shell::ScriptDialogKind kind, shell::DialogAnswer answer) {
  apply(m_life.dialog_closed(kind, answer));
}

void PageLife::close_asked() {
  apply(m_life.close_asked(webkit_web_view_get_is_web_process_responsive(m_view.get()) != FALSE));
}

gboolean PageLife::on_close_timer(gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  self->m_close_timer = 0;
  self->apply(self->m_life.timer_fired(shell::PageTimer::Close));
  return G_SOURCE_REMOVE;
}

gboolean PageLife::on_query_timer(gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  self->m_query_timer = 0;
  self->apply(self->m_life.timer_fired(shell::PageTimer::Query));
  return G_SOURCE_REMOVE;
}

gboolean PageLife::on_close_now(gpointer data) {
  auto* self = static_cast<PageLife*>(data);
  self->m_close_source = 0;
  // Ends the window and with it this part: nothing of `self` is touched after.
  self->m_hooks.close_window();
  return G_SOURCE_REMOVE;
}

void PageLife::on_probed(GObject* view, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the part may be gone
  auto* self = static_cast<PageLife*>(data);
  self->m_probe.reset();
  if (value == nullptr)
    log_line(std::string("the page could not say whether it asks before it is left: ") +
             (error != nullptr ? error->message : ""));
  const bool would_ask = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  self->apply(self->m_life.probe_answered(would_ask));
}

void PageLife::apply(const shell::PageLifeEffects& effects) {
  using Kind = shell::PageLifeEffect::Kind;
  for (const auto& effect : effects) {
    switch (effect.kind) {
      case Kind::AskPage:
        // The engine runs the page's `beforeunload` before the load starts, with no time limit of its own.
        webkit_web_view_load_uri(m_view.get(), LEAVING_ADDRESS);
        break;
      case Kind::ProbePage:
        probe();
        break;
      case Kind::StartTimer:
        start_timer(effect.timer, effect.delay);
        break;
      case Kind::StopTimer:
        stop_timer(effect.timer);
        break;
      case Kind::Close:
        // Not inside the engine's or the bus's signal that brought it: the window and its view go at once.
        stop_timer(shell::PageTimer::Close);
        stop_timer(shell::PageTimer::Query);
        if (m_close_source == 0) m_close_source = g_idle_add(guarded<&PageLife::on_close_now>, this);
        break;
      case Kind::JoinSession:
        join_session();
        break;
      case Kind::AnswerSession:
        if (m_session) m_session->answer(effect.ok, effect.text);
        break;
      case Kind::PersonWaits:
        if (m_hooks.person_waits) m_hooks.person_waits();
        break;
      case Kind::PersonAnswered:
        if (m_hooks.person_answered) m_hooks.person_answered();
        break;
      case Kind::Log:
        log_line(effect.text);
        break;
    }
  }
}

void PageLife::start_timer(shell::PageTimer timer, std::chrono::milliseconds delay) {
  stop_timer(timer);
  const auto ms = static_cast<guint>(delay.count());
  if (timer == shell::PageTimer::Close) {
    m_close_timer = g_timeout_add(ms, guarded<&PageLife::on_close_timer>, this);
  } else {
    m_query_timer = g_timeout_add(ms, guarded<&PageLife::on_query_timer>, this);
  }
}

void PageLife::stop_timer(shell::PageTimer timer) {
  guint& source = timer == shell::PageTimer::Close ? m_close_timer : m_query_timer;
  if (source != 0) g_source_remove(source);
  source = 0;
}

void PageLife::probe() {
  // A probe still under way answers nobody: its page was asked before.
  if (m_probe) g_cancellable_cancel(m_probe.get());
  m_probe.reset(g_cancellable_new());
  webkit_web_view_evaluate_javascript(m_view.get(), PROBE_SCRIPT, -1, PROBE_WORLD, nullptr, m_probe.get(),
                                      guarded<&PageLife::on_probed>, this);
}

void PageLife::join_session() {
  m_session = std::make_unique<SessionClient>(SessionClient::Hooks{
      .query = [this] { apply(m_life.session_query()); },
      .end = [this] { apply(m_life.session_end()); },
      .cancelled = [this] { apply(m_life.session_cancelled()); },
      .stop = [this] { apply(m_life.session_stop()); },
  });
}

}  // namespace orvanto::gtk
