/*
 * Decides whether a page's script dialog is shown and with which texts, and counts quick runs of
 * dialogs. The turn that DialogStreak::opening returns travels in the source's `turn` into
 * decide_script_dialog; closed stamps each end time, against which the next opening measures its
 * gap.
 */
#include "shell/script_dialogs.h"

#include "base/utf8.h"
#include "shell/texts.h"

namespace orvanto::shell {

namespace {

// Exactly MESSAGE_LIMIT bytes stay whole; one byte more is cut and ends in "…".
std::string page_message(std::string_view message) {
  if (message.size() <= MESSAGE_LIMIT) return std::string(message);
  return std::string(cut_utf8(message, MESSAGE_LIMIT)) + "…";
}

}  // namespace

std::optional<ScriptDialogLook> decide_script_dialog(ScriptDialogKind kind, std::string_view message,
                                                     const ScriptDialogSource& source) {
  // Checked before the kind, so even the leave-page question of a page of another origin lets it
  // go unasked.
  if (!is_studio_origin(source.page_url, source.studio_url)) return std::nullopt;
  if (kind == ScriptDialogKind::LeavePage) {
    // The engine no longer hands on a page's own text for this question: the shell asks in its words.
    const bool program = source.leaving == Leaving::Program;
    return ScriptDialogLook{.title = texts::DIALOG_TITLE,
                            .question = std::string(program ? texts::LEAVE_PROGRAM : texts::LEAVE_PAGE),
                            .note = texts::CHANGES_MAY_BE_LOST,
                            .cancel = texts::BUTTON_STAY,
                            .accept = program ? texts::BUTTON_CLOSE : texts::BUTTON_LEAVE,
                            .accept_by_default = false};
  }
  if (source.turn == DialogTurn::AnswerAtOnce) return std::nullopt;
  const bool maybe_other = source.others == OtherFrames::Present;
  // A prompt is refused outright while another origin's frame is present; an alert or confirm is
  // still shown, with the embedded-page title and note.
  if (maybe_other && kind == ScriptDialogKind::Prompt) return std::nullopt;
  ScriptDialogLook look{.title = maybe_other ? texts::DIALOG_TITLE_MAYBE_EMBEDDED : texts::DIALOG_TITLE,
                        .question = page_message(message),
                        .note = maybe_other ? texts::DIALOG_MAYBE_EMBEDDED : std::string_view{},
                        .accept = texts::BUTTON_OK,
                        .stop = source.turn == DialogTurn::OfferStop ? texts::DIALOG_STOP : std::string_view{}};
  if (kind != ScriptDialogKind::Alert) look.cancel = texts::BUTTON_DISMISS;
  look.entry = kind == ScriptDialogKind::Prompt;
  return look;
}

DialogTurn DialogStreak::opening(ScriptDialogKind kind) {
  if (kind == ScriptDialogKind::LeavePage) return DialogTurn::Show;
  if (m_stopped) return DialogTurn::AnswerAtOnce;
  const auto now = m_clock();
  // With dialogs ending 1 s apart the count runs 1, 2, 3, and the third offers to stop; a gap of
  // 3000 ms or more, or no earlier end, restarts it at 1.
  m_streak = m_last_end && now - *m_last_end < QUICK ? m_streak + 1 : 1;
  return m_streak >= OFFER_FROM ? DialogTurn::OfferStop : DialogTurn::Show;
}

void DialogStreak::closed(Stop stop) {
  m_last_end = m_clock();
  if (stop == Stop::Yes) m_stopped = true;
}

}  // namespace orvanto::shell
