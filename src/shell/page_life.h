#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "shell/script_dialogs.h"

// The rules between the window's parts over the page's life: how the window closes (Ctrl+Q, its close button, the
// end of the desktop session), what the desktop session manager is answered, and what the recovery learns of the
// page's dialogs. The backend reports what happens (loads, dialogs, keys, the session manager's signals, timers)
// and carries out the effects; the recovery keeps its own table for the loads.
//
// Closing always works. The page has one chance to ask (its leave-page question, from a `beforeunload` handler):
// only while that question waits for the user does the close wait without a bound. A page that is hung, gone or
// silent, or that raises other dialogs (alerts, even one after another), holds the window for the answer bound at
// most.
//
// The session manager's question whether the session may end is answered without leaving the page: the page is
// probed for whether its leave-page question would ask, and a page that would holds the end with a reason the
// session manager shows. The window closes only when the session ends or the manager says stop, so a logout that
// is called off leaves the studio as it was.
namespace orvanto::shell {

// The two clocks of the page's life.
enum class PageTimer {
  Close,  // the page's time to answer a close
  Query,  // the page's time to say whether it would ask before it is left
};

struct PageLifeEffect {
  enum class Kind {
    AskPage,         // ask the page whether it may go by leaving it; the answer comes as `load_started` or a dialog
    ProbePage,       // ask the page, without leaving it, whether it would ask; the answer comes as `probe_answered`
    StartTimer,      // (re)start `timer` with `delay`; when it runs out, call `timer_fired(timer)`
    StopTimer,       // stop `timer`, if it runs
    Close,           // close the window, from the main loop, once; every timer stops
    JoinSession,     // register with the desktop session manager (once the page has loaded)
    AnswerSession,   // answer the session manager's question: `ok`, or not with `text` as the reason
    PersonWaits,     // tell the recovery that a dialog of the page waits for a person: the page is not hung
    PersonAnswered,  // tell the recovery that the person answered the dialog
    Log,             // write `text` as a line on standard error
  };
  Kind kind;
  PageTimer timer = PageTimer::Close;
  std::chrono::milliseconds delay{0};
  bool ok = false;
  std::string text{};

  bool operator==(const PageLifeEffect&) const = default;
};
using PageLifeEffects = std::vector<PageLifeEffect>;

class PageLife {
 public:
  // How long the page has to answer a close or a probe, or to finish closing once the user chose to leave. A
  // page's `beforeunload` handler runs in well under a second; three seconds is also the time after which the
  // engine itself reports a page as not responding, so a page that is still silent then is taken for hung.
  static constexpr std::chrono::milliseconds ANSWER_BOUND{3000};

  // The page has `answer_bound` to answer (a test build may shorten it).
  explicit PageLife(std::chrono::milliseconds answer_bound = ANSWER_BOUND) : m_answer_bound(answer_bound) {}

  // The view's loads. A load that starts while a close waits means the page let go.
  PageLifeEffects load_started();
  PageLifeEffects load_finished();

  // A script dialog of the page came up, and the one that was up ended with `answer`.
  PageLifeEffects dialog_opened(ScriptDialogKind kind);
  PageLifeEffects dialog_closed(ScriptDialogKind kind, DialogAnswer answer);

  // The user asked to close the window; `responsive` is the page process's state now.
  PageLifeEffects close_asked(bool responsive);
  PageLifeEffects timer_fired(PageTimer timer);

  // The session manager asks whether the session may end; the page's probe answers whether it would ask (false
  // also when the probe failed: a page that cannot say holds nothing, as a silent page does not hold a close).
  PageLifeEffects session_query();
  PageLifeEffects probe_answered(bool would_ask);
  // The session ends now, the end was called off, or the session manager tells the program to end.
  PageLifeEffects session_end();
  PageLifeEffects session_cancelled();
  PageLifeEffects session_stop();

  // Why a page that asks before it is left is being left now: while a close waits for it, the program ends.
  Leaving leaving() const { return m_close == Close::Open ? Leaving::Page : Leaving::Program; }

 private:
  enum class Close {
    Open,      // nothing asked
    Asking,    // the page was asked and has until the timer runs out
    Deciding,  // the page's leave-page question waits for the user, with no time limit
    Closed,    // the window is closing: nothing more happens
  };
  PageLifeEffects close();
  PageLifeEffects answer_query(bool ok);
  PageLifeEffect start(PageTimer timer) const;

  std::chrono::milliseconds m_answer_bound;
  Close m_close = Close::Open;
  bool m_question_up = false;  // the page's leave-page question waits for the user
  bool m_joined = false;       // the session client was started
  bool m_query = false;        // a query of the session manager waits for the page's probe
};

}  // namespace orvanto::shell
