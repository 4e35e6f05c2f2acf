#include "shell/script_dialogs.h"

#include "base/utf8.h"
#include "shell/permissions.h"
#include "shell/texts.h"

namespace orvanto::shell {

namespace {

std::string page_message(std::string_view message) {
  if (message.size() <= MESSAGE_LIMIT) return std::string(message);
  return std::string(cut_utf8(message, MESSAGE_LIMIT)) + "…";
}

}  // namespace

std::optional<ScriptDialogLook> decide_script_dialog(ScriptDialogKind kind, std::string_view message,
                                                     std::string_view page_url, std::string_view studio_url,
                                                     Leaving leaving) {
  if (!is_studio_origin(page_url, studio_url)) return std::nullopt;
  switch (kind) {
    case ScriptDialogKind::Alert:
      return ScriptDialogLook{.question = page_message(message), .accept = texts::BUTTON_OK};
    case ScriptDialogKind::Confirm:
      return ScriptDialogLook{
          .question = page_message(message), .cancel = texts::BUTTON_DISMISS, .accept = texts::BUTTON_OK};
    case ScriptDialogKind::Prompt:
      return ScriptDialogLook{.question = page_message(message),
                              .cancel = texts::BUTTON_DISMISS,
                              .accept = texts::BUTTON_OK,
                              .entry = true};
    case ScriptDialogKind::LeavePage:
      // The engine no longer hands on a page's own text for this question: the shell asks in its words.
      return ScriptDialogLook{
          .question = std::string(leaving == Leaving::Program ? texts::LEAVE_PROGRAM : texts::LEAVE_PAGE),
          .note = texts::CHANGES_MAY_BE_LOST,
          .cancel = texts::BUTTON_STAY,
          .accept = leaving == Leaving::Program ? texts::BUTTON_CLOSE : texts::BUTTON_LEAVE,
          .accept_by_default = false};
  }
  return std::nullopt;
}

}  // namespace orvanto::shell
