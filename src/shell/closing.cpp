#include "shell/closing.h"

#include "shell/texts.h"

namespace orvanto::shell {

namespace {

using Kind = ClosingEffect::Kind;

ClosingEffect wait_for_page() {
  return {.kind = Kind::StartTimer, .delay = WindowClosing::ANSWER_BOUND};
}

}  // namespace

ClosingEffects WindowClosing::close_asked(bool responsive) {
  if (m_state != State::Open) return {};  // a second request waits for the same answer
  if (!responsive) {
    // A hung page would never answer: the window closes at once.
    return {{.kind = Kind::Log, .text = std::string(texts::LOG_CLOSING_HUNG)}, {.kind = Kind::Close}};
  }
  // A dialog that is up already (an alert) holds the page: the question comes after it, and the bound holds.
  m_state = State::Asking;
  return {{.kind = Kind::AskPage}, wait_for_page()};
}

ClosingEffects WindowClosing::page_agreed() {
  // The page closes only what the user asked to close: on its own it never ends the program.
  if (m_state == State::Open) return {};
  return {{.kind = Kind::StopTimer}, {.kind = Kind::Close}};
}

ClosingEffects WindowClosing::dialog_opened() {
  if (m_state != State::Asking) return {};
  // The page is asking a person: no bound while the person decides.
  m_state = State::Deciding;
  return {{.kind = Kind::StopTimer}};
}

ClosingEffects WindowClosing::dialog_closed(ScriptDialogKind kind, DialogAnswer answer) {
  if (m_state != State::Deciding) return {};
  if (answer == DialogAnswer::Gone) {
    // The page's process ended with the question up: nothing is left to ask.
    m_state = State::Open;
    return {{.kind = Kind::Close}};
  }
  if (kind == ScriptDialogKind::LeavePage && answer == DialogAnswer::No) {
    m_state = State::Open;  // the user stays
    return {};
  }
  // The user chose to leave, or answered another of the page's dialogs: the page now finishes closing, in time.
  m_state = State::Asking;
  return {wait_for_page()};
}

ClosingEffects WindowClosing::timer_fired() {
  if (m_state != State::Asking) return {};
  m_state = State::Open;
  return {{.kind = Kind::Log, .text = std::string(texts::LOG_CLOSING_SILENT)}, {.kind = Kind::Close}};
}

}  // namespace orvanto::shell
