/*
 * Tests SessionEnd, which settles the session manager's end-of-session query against what the page
 * does when the window closes. Each table case replays some steps on a fresh SessionEnd and
 * compares only the last step's effects: AskWindow, to close the window as the user would; an
 * Answer that is ok or held with a reason; or CloseNow. The cases show one answer per query, a
 * repeated query waiting for the first, a cancel forgetting the query, and end or stop closing the
 * window.
 */
#include "shell/session_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "shell/texts.h"

namespace orvanto::shell {

// Found by GoogleTest next to the type, for readable failures.
void PrintTo(const SessionEffect& effect, std::ostream* out) {
  *out << "{kind " << static_cast<int>(effect.kind) << ", ok " << effect.ok << ", \"" << effect.reason << "\"}";
}

namespace {

using Kind = SessionEffect::Kind;
using Step = std::function<SessionEffects(SessionEnd&)>;

// Each step wraps one SessionEnd call so a case can list calls as data; query_end's flag says
// whether the page's question is already up.
const Step QUERY = [](SessionEnd& s) { return s.query_end(false); };
const Step QUERY_WHILE_ASKED = [](SessionEnd& s) { return s.query_end(true); };
const Step PAGE_ASKS = [](SessionEnd& s) { return s.page_asks(); };
const Step CLOSING = [](SessionEnd& s) { return s.window_closing(); };
const Step END = [](SessionEnd& s) { return s.end(); };
const Step CANCEL = [](SessionEnd& s) { return s.cancelled(); };
const Step STOP = [](SessionEnd& s) { return s.stop(); };

const SessionEffect ASK_WINDOW{.kind = Kind::AskWindow};
const SessionEffect OK{.kind = Kind::Answer, .ok = true};
// A held answer carries SESSION_END_HELD as the reason given to the session manager.
const SessionEffect HELD{.kind = Kind::Answer, .ok = false, .reason = std::string(texts::SESSION_END_HELD)};
const SessionEffect CLOSE_NOW{.kind = Kind::CloseNow};

struct SessionCase {
  std::string_view name;
  std::vector<Step> before;
  Step step;
  SessionEffects effects;
};

const SessionCase SESSION_CASES[] = {
    {.name = "a query closes the window as the user would", .before = {}, .step = QUERY, .effects = {ASK_WINDOW}},
    {.name = "a page without a question lets the window close: the session may end",
     .before = {QUERY},
     .step = CLOSING,
     .effects = {OK}},
    {.name = "a page that asks the user holds the session, with the reason",
     .before = {QUERY},
     .step = PAGE_ASKS,
     .effects = {HELD}},
    {.name = "a query while the page's question is up already is held at once",
     .before = {},
     .step = QUERY_WHILE_ASKED,
     .effects = {HELD}},
    {.name = "a repeated query waits for the first one's answer", .before = {QUERY}, .step = QUERY, .effects = {}},
    {.name = "the query is answered once: the user leaving later is no second answer",
     .before = {QUERY, PAGE_ASKS},
     .step = CLOSING,
     .effects = {}},
    {.name = "a dialog without a query is the page's own business", .before = {}, .step = PAGE_ASKS, .effects = {}},
    {.name = "a window that the user closes answers nobody", .before = {}, .step = CLOSING, .effects = {}},
    {.name = "a called-off end forgets the query", .before = {QUERY, CANCEL}, .step = CLOSING, .effects = {}},
    {.name = "a new query after a called-off one asks again",
     .before = {QUERY, PAGE_ASKS, CANCEL},
     .step = QUERY,
     .effects = {ASK_WINDOW}},
    {.name = "the end of the session is agreed to and closes without asking again",
     .before = {QUERY, PAGE_ASKS},
     .step = END,
     .effects = {OK, CLOSE_NOW}},
    {.name = "stop closes", .before = {}, .step = STOP, .effects = {CLOSE_NOW}},
    {.name = "after the end, the closing window answers nothing more",
     .before = {QUERY, END},
     .step = CLOSING,
     .effects = {}},
};

TEST(SessionEnd, AnswersTheSessionManagerByWhatThePageDoes) {
  for (const auto& c : SESSION_CASES) {
    SCOPED_TRACE(c.name);
    // A fresh SessionEnd for each case, so no state carries from one case into the next.
    SessionEnd session;
    for (const auto& step : c.before)
      step(session);
    // The effects of the before steps are dropped; only the last step's list is compared, and an
    // empty list means that call does nothing.
    EXPECT_EQ(c.step(session), c.effects);
  }
}

}  // namespace
}  // namespace orvanto::shell
