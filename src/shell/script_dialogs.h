#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the window shows the page's script dialogs (alert, confirm, prompt, and the leave-page question that a
// `beforeunload` handler raises): as a Russian dialog of its own over the window, for the studio's page only.
// What the dialog holds is decided here; the backend builds it and hands the answer back to the page.
namespace orvanto::shell {

enum class ScriptDialogKind { Alert, Confirm, Prompt, LeavePage };

// How a script dialog ended: the user said yes (OK, leave) or no (cancel, stay), or its page's process went.
enum class DialogAnswer { Yes, No, Gone };

// Why a page is being left when its `beforeunload` handler asks: another load (a reload, a retry) takes its place,
// or the program ends.
enum class Leaving { Page, Program };

// What one dialog shows. The accept button answers "yes" (OK, leave); the cancel button, Esc and the window's own
// close answer "no" (cancel, stay).
struct ScriptDialogLook {
  std::string question;       // the bold line: the page's message, or the shell's own question
  std::string_view note{};    // a line under it; may be empty
  std::string_view cancel{};  // empty: there is no choice, only the accept button (an alert)
  std::string_view accept{};
  bool entry = false;  // a text field holding the prompt's default text
  // Whether Enter accepts. The leave-page question stays by default, so a stray Enter loses nothing.
  bool accept_by_default = true;
};

// The longest page message that a dialog shows, in bytes; a longer one is cut and ends in "…".
inline constexpr std::size_t MESSAGE_LIMIT = 2000;

// Decides the dialog of kind `kind` with the page's `message`, raised while `page_url` is the document on screen
// (`studio_url` is the studio page's address). None when the document is not of the studio's origin: the dialog is
// then answered as dismissed without being shown (an alert closes, confirm and prompt say no, and a leave-page
// question lets the page go, so that no other page ever holds the window open).
std::optional<ScriptDialogLook> decide_script_dialog(ScriptDialogKind kind, std::string_view message,
                                                     std::string_view page_url, std::string_view studio_url,
                                                     Leaving leaving);

}  // namespace orvanto::shell
