#include "shell/page_life.h"

#include "shell/texts.h"

namespace orvanto::shell {

namespace {

using Kind = PageLifeEffect::Kind;

PageLifeEffect stop(PageTimer timer) {
  return {.kind = Kind::StopTimer, .timer = timer};
}

PageLifeEffect log(std::string_view text) {
  return {.kind = Kind::Log, .text = std::string(text)};
}

void append(PageLifeEffects& to, PageLifeEffects more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

PageLifeEffect PageLife::start(PageTimer timer) const {
  return {.kind = Kind::StartTimer, .timer = timer, .delay = m_answer_bound};
}

PageLifeEffects PageLife::load_started() {
  // The page closes only what the user asked to close: on its own it never ends the program.
  if (m_close != Close::Asking) return {};
  return close();
}

PageLifeEffects PageLife::load_finished() {
  // Nothing of the session on the way to the page: the client registers once the page is there.
  if (m_joined || m_close == Close::Closed) return {};
  m_joined = true;
  return {{.kind = Kind::JoinSession}};
}

PageLifeEffects PageLife::dialog_opened(ScriptDialogKind kind) {
  if (m_close == Close::Closed) return {};
  PageLifeEffects effects{{.kind = Kind::PersonWaits}};
  if (kind != ScriptDialogKind::LeavePage) return effects;  // other dialogs hold neither a close nor a logout
  m_question_up = true;
  if (m_query) {
    // The page asks the user now: the session waits for that decision too.
    effects.push_back(stop(PageTimer::Query));
    append(effects, answer_query(false));
  }
  if (m_close == Close::Asking) {
    // The page's one chance to ask: no bound while a person decides.
    m_close = Close::Deciding;
    effects.push_back(stop(PageTimer::Close));
  }
  return effects;
}

PageLifeEffects PageLife::dialog_closed(ScriptDialogKind kind, DialogAnswer answer) {
  if (m_close == Close::Closed) return {};
  PageLifeEffects effects;
  // A process that ended tells the recovery so itself.
  if (answer != DialogAnswer::Gone) effects.push_back({.kind = Kind::PersonAnswered});
  if (kind == ScriptDialogKind::LeavePage) m_question_up = false;
  if (answer == DialogAnswer::Gone && m_close != Close::Open) {
    // The page's process ended during a close: nothing is left to ask.
    append(effects, close());
    return effects;
  }
  if (m_close != Close::Deciding) return effects;
  if (answer == DialogAnswer::No) {
    m_close = Close::Open;  // the user stays
    return effects;
  }
  // The user chose to leave: the page now finishes closing, in time.
  m_close = Close::Asking;
  effects.push_back(start(PageTimer::Close));
  return effects;
}

PageLifeEffects PageLife::close_asked(bool responsive) {
  if (m_close != Close::Open) return {};  // a second request waits for the same answer
  if (!responsive) {
    // A hung page would never answer: the window closes at once.
    PageLifeEffects effects{log(texts::LOG_CLOSING_HUNG)};
    append(effects, close());
    return effects;
  }
  // A dialog that is up already (an alert) holds the page: the question comes after it, and the bound holds.
  m_close = Close::Asking;
  return {{.kind = Kind::AskPage}, start(PageTimer::Close)};
}

PageLifeEffects PageLife::timer_fired(PageTimer timer) {
  if (timer == PageTimer::Query) return m_query ? answer_query(true) : PageLifeEffects{};
  if (m_close != Close::Asking) return {};
  PageLifeEffects effects{log(texts::LOG_CLOSING_SILENT)};
  append(effects, close());
  return effects;
}

PageLifeEffects PageLife::session_query() {
  if (m_close == Close::Closed) return {};
  // The user decides in the page's question already: the session waits for that decision too.
  if (m_question_up) {
    PageLifeEffects effects;
    if (m_query) effects.push_back(stop(PageTimer::Query));
    append(effects, answer_query(false));
    return effects;
  }
  if (m_query) return {};  // the same query, asked again, waits for the same answer
  m_query = true;
  return {{.kind = Kind::ProbePage}, start(PageTimer::Query)};
}

PageLifeEffects PageLife::probe_answered(bool would_ask) {
  if (!m_query) return {};  // an answer that came too late, or after the end was called off
  PageLifeEffects effects{stop(PageTimer::Query)};
  append(effects, answer_query(!would_ask));
  return effects;
}

PageLifeEffects PageLife::session_end() {
  // The user had the studio's answer when the session manager asked; the window goes without a question.
  PageLifeEffects effects;
  if (m_query) effects.push_back(stop(PageTimer::Query));
  m_query = false;
  effects.push_back({.kind = Kind::AnswerSession, .ok = true});
  append(effects, close());
  return effects;
}

PageLifeEffects PageLife::session_cancelled() {
  // Nothing was left or closed: the studio goes on as it was.
  if (!m_query) return {};
  m_query = false;
  return {stop(PageTimer::Query)};
}

PageLifeEffects PageLife::session_stop() {
  return close();
}

PageLifeEffects PageLife::close() {
  if (m_close == Close::Closed) return {};
  m_close = Close::Closed;
  // A query that waits is answered: the program is ending, so the session may.
  PageLifeEffects effects;
  if (m_query) append(effects, answer_query(true));
  effects.push_back({.kind = Kind::Close});
  return effects;
}

PageLifeEffects PageLife::answer_query(bool ok) {
  m_query = false;
  if (ok) return {{.kind = Kind::AnswerSession, .ok = true}};
  return {{.kind = Kind::AnswerSession, .ok = false, .text = std::string(texts::SESSION_END_HELD)}};
}

}  // namespace orvanto::shell
