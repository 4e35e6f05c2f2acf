#pragma once

#include <string>
#include <vector>

// The end of the desktop session, as its session manager asks it: first whether the program may end (the page is
// asked, as when the user closes the window; a page whose question now waits for the user holds the session's end,
// with a reason that the session manager shows), then that it ends. Plain decisions: the backend reports the
// session manager's signals and what the window does, and carries out the effects.
namespace orvanto::shell {

struct SessionEffect {
  enum class Kind {
    AskWindow,  // close the window as the user would: the page is asked first
    Answer,     // answer the session manager: `ok`, or not with `reason`
    CloseNow,   // close the window without asking the page again
  };
  Kind kind;
  bool ok = false;
  std::string reason{};

  bool operator==(const SessionEffect&) const = default;
};
using SessionEffects = std::vector<SessionEffect>;

class SessionEnd {
 public:
  // The session manager asks whether the session may end; `person_asked` tells that a dialog of the page waits for
  // the user already.
  SessionEffects query_end(bool person_asked);
  // A dialog of the page came up: the page asks the user before it is left.
  SessionEffects page_asks();
  // The window closes.
  SessionEffects window_closing();
  // The session ends now, the end was called off, or the session manager tells the program to end.
  SessionEffects end();
  SessionEffects cancelled();
  SessionEffects stop();

 private:
  bool m_query = false;  // a query waits for the window's answer
};

}  // namespace orvanto::shell
