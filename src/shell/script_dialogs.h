#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/permissions.h"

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

// What becomes of a page's dialog that wants to come up, as `DialogStreak` counts them.
enum class DialogTurn {
  Show,          // shown as usual
  OfferStop,     // shown, with a check box that stops the page's further dialogs
  AnswerAtOnce,  // the user stopped the page's dialogs: answered as dismissed without being shown
};

// What one dialog shows. The accept button answers "yes" (OK, leave); the cancel button, Esc and the window's own
// close answer "no" (cancel, stay).
struct ScriptDialogLook {
  std::string_view title{};   // the window's title, and the dialog's first line: who speaks
  std::string question;       // the page's message, or the shell's own question
  std::string_view note{};    // a line under it; may be empty
  std::string_view cancel{};  // empty: there is no choice, only the accept button (an alert)
  std::string_view accept{};
  std::string_view stop{};  // the label of a check box that stops the page's further dialogs; empty: none
  bool entry = false;       // a text field holding the prompt's default text
  // Whether Enter accepts. The leave-page question stays by default, so a stray Enter loses nothing.
  bool accept_by_default = true;
};

// The longest page message that a dialog shows, in bytes; a longer one is cut and ends in "…".
inline constexpr std::size_t MESSAGE_LIMIT = 2000;

// Where a dialog is raised. The engine says which page raises a dialog, not which frame of it: any document of
// the page may have called alert(), so while the page holds a frame of another origin (`others`, as the frames'
// scripts report them) a dialog may be that frame's.
struct ScriptDialogSource {
  std::string_view page_url{};    // the document on screen
  std::string_view studio_url{};  // the studio page's address
  OtherFrames others = OtherFrames::Absent;
  Leaving leaving = Leaving::Page;
  DialogTurn turn = DialogTurn::Show;
};

// Decides the dialog of kind `kind` with the page's `message`. None when it is answered as dismissed without
// being shown (an alert closes, confirm and prompt say no, and a leave-page question lets the page go, so that no
// other page ever holds the window open): when the document on screen is not of the studio's origin, when the
// user stopped the page's dialogs, and for a prompt while a frame of another origin is there, since what the user
// types would go to whoever asked. An alert or a confirm that may be another origin's never carries the studio's
// name: it says that it may come from an embedded page. The leave-page question is the shell's own, in its own
// words, and is never stopped.
std::optional<ScriptDialogLook> decide_script_dialog(ScriptDialogKind kind, std::string_view message,
                                                     const ScriptDialogSource& source);

// Counts the page's dialogs, so that a page cannot hold the user in a loop of them: from the third dialog that
// comes in quick succession (each within `QUICK` of the end of the one before), the dialog offers to stop the
// page's dialogs; once the user took that, every further dialog of the page is answered at once, until another
// document comes into the main frame. The leave-page question is not counted.
class DialogStreak {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds QUICK{3000};
  static constexpr int OFFER_FROM = 3;

  // Whether the user took the offer to stop the page's dialogs.
  enum class Stop { No, Yes };

  explicit DialogStreak(Clock clock) : m_clock(std::move(clock)) {}

  // A page's dialog of kind `kind` wants to come up. Unless it is answered at once, `closed` follows once it has
  // ended (at once too, when it is not shown after all).
  DialogTurn opening(ScriptDialogKind kind);
  // The dialog that came up last ended.
  void closed(Stop stop);
  // Another document came into the main frame (a navigation, a reload) or the page's process ended.
  void page_changed() { m_stopped = false; }

 private:
  Clock m_clock;
  std::optional<std::chrono::steady_clock::time_point> m_last_end;  // none: no dialog ended yet
  int m_streak = 0;
  bool m_stopped = false;
};

}  // namespace orvanto::shell
