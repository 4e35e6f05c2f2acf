#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "shell/script_dialogs.h"

// How the window closes (Ctrl+Q, its close button, the end of the session): the page is asked first, so that a
// page with unsaved work can have the user choose to stay (its `beforeunload` handler). Closing always works: a
// page that is hung, gone or never answers holds the window for a short bounded time at most, and only a person
// deciding in the page's leave-page question may take longer. Plain decisions: the backend reports what happens
// and carries out the effects.
namespace orvanto::shell {

struct ClosingEffect {
  enum class Kind {
    AskPage,     // ask the page whether it may go; the answer comes as `page_agreed` or as a dialog
    StartTimer,  // (re)start the one timer with `delay`; when it runs out, call `timer_fired`
    StopTimer,   // stop the timer, if it runs
    Close,       // close the window now
    Log,         // write `text` as a line on standard error
  };
  Kind kind;
  std::chrono::milliseconds delay{0};
  std::string text{};

  bool operator==(const ClosingEffect&) const = default;
};
using ClosingEffects = std::vector<ClosingEffect>;

// How a script dialog ended: the user said yes (OK, leave) or no (cancel, stay), or its page's process went.
enum class DialogAnswer { Yes, No, Gone };

class WindowClosing {
 public:
  // How long the page has to answer a close, or to finish closing once the user chose to leave. A page's
  // `beforeunload` handler runs in well under a second; three seconds is also the time after which the engine
  // itself reports a page as not responding, so a page that is still silent then is taken for hung. The user waits
  // no longer than a slow window manager's close takes.
  static constexpr std::chrono::milliseconds ANSWER_BOUND{3000};

  // The user asked to close the window; `responsive` is the page process's state now.
  ClosingEffects close_asked(bool responsive);
  // The page lets itself be left (it has no leave-page question, or the user chose to leave), or another load
  // started in its place.
  ClosingEffects page_agreed();
  // A script dialog came up, and the one that was up ended with `answer`.
  ClosingEffects dialog_opened();
  ClosingEffects dialog_closed(ScriptDialogKind kind, DialogAnswer answer);
  ClosingEffects timer_fired();

  // Why a page that asks before it is left is being left now: while a close waits for it, the program ends.
  Leaving leaving() const { return m_state == State::Open ? Leaving::Page : Leaving::Program; }

 private:
  enum class State {
    Open,      // nothing asked
    Asking,    // the page was asked and has until the timer runs out
    Deciding,  // a dialog of the page waits for the user, with no time limit
  };
  State m_state = State::Open;
};

}  // namespace orvanto::shell
