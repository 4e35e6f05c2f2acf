#include "shell/session_end.h"

#include "shell/texts.h"

namespace orvanto::shell {

namespace {

using Kind = SessionEffect::Kind;

SessionEffect answer_ok() {
  return {.kind = Kind::Answer, .ok = true};
}

SessionEffect answer_held() {
  return {.kind = Kind::Answer, .ok = false, .reason = std::string(texts::SESSION_END_HELD)};
}

}  // namespace

SessionEffects SessionEnd::query_end(bool person_asked) {
  // The user decides in the page's question already: the session waits for that decision too.
  if (person_asked) {
    m_query = false;
    return {answer_held()};
  }
  if (m_query) return {};  // the same query, asked again, waits for the same answer
  m_query = true;
  return {{.kind = Kind::AskWindow}};
}

SessionEffects SessionEnd::page_asks() {
  if (!m_query) return {};
  m_query = false;
  return {answer_held()};
}

SessionEffects SessionEnd::window_closing() {
  if (!m_query) return {};
  m_query = false;
  return {answer_ok()};
}

SessionEffects SessionEnd::end() {
  // The user had the page's question when the session manager asked; the window goes without a second one.
  m_query = false;
  return {answer_ok(), {.kind = Kind::CloseNow}};
}

SessionEffects SessionEnd::cancelled() {
  // A question of the page that is up stays: the user still decides it.
  m_query = false;
  return {};
}

SessionEffects SessionEnd::stop() {
  m_query = false;
  return {{.kind = Kind::CloseNow}};
}

}  // namespace orvanto::shell
