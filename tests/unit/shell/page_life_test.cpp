/*
 * Checks PageLife, which decides what a window does as a close is asked, the page's script dialogs
 * come and go, and a session manager asks whether the session may end. Each input returns a list
 * of effects: ask or probe the page, start or stop a named timer, close, join or answer the
 * session, log a text, or report that a person waits or has answered. The tests compare that list
 * exactly, order included. A case is a prefix of steps whose effects are ignored and one final
 * step whose effects are checked, replayed on a fresh PageLife.
 */
#include "shell/page_life.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "shell/texts.h"

namespace orvanto::shell {

// Found by GoogleTest next to the type, for readable failures.
void PrintTo(const PageLifeEffect& effect, std::ostream* out) {
  *out << "{kind " << static_cast<int>(effect.kind) << ", timer " << static_cast<int>(effect.timer) << ", "
       << effect.delay.count() << " ms, ok " << effect.ok << ", \"" << effect.text << "\"}";
}

namespace {

using Kind = PageLifeEffect::Kind;
using Step = std::function<PageLifeEffects(PageLife&)>;
using enum ScriptDialogKind;

// The argument tells whether the page is worth asking. With false, for a page known to hang, the
// window logs and closes without asking.
const Step CLOSE_KEY = [](PageLife& p) { return p.close_asked(true); };
const Step CLOSE_KEY_HUNG = [](PageLife& p) { return p.close_asked(false); };
// load_started is how a page letting go of a close shows up. It closes the window only while a
// close is pending.
const Step LOAD_STARTED = [](PageLife& p) { return p.load_started(); };
// load_finished joins the session, and does so on its first call only.
const Step LOAD_FINISHED = [](PageLife& p) { return p.load_finished(); };
const Step CLOSE_TIMER = [](PageLife& p) { return p.timer_fired(PageTimer::Close); };
const Step QUERY_TIMER = [](PageLife& p) { return p.timer_fired(PageTimer::Query); };
// session_query probes the page for whether it would ask a leave-page question, and probe_answered
// delivers that answer.
const Step QUERY = [](PageLife& p) { return p.session_query(); };
const Step WOULD_ASK = [](PageLife& p) { return p.probe_answered(true); };
const Step NOTHING_TO_ASK = [](PageLife& p) { return p.probe_answered(false); };
// session_end answers the session and closes, session_cancelled stops the wait on a query, and
// session_stop closes.
const Step END = [](PageLife& p) { return p.session_end(); };
const Step CANCEL = [](PageLife& p) { return p.session_cancelled(); };
const Step STOP = [](PageLife& p) { return p.session_stop(); };
// Dialog steps carry the dialog's kind. Opening any kind reports that a person waits, but only
// LeavePage counts as the page's question in a close.
Step opened(ScriptDialogKind kind) {
  return [=](PageLife& p) { return p.dialog_opened(kind); };
}
Step closed(ScriptDialogKind kind, DialogAnswer answer) {
  return [=](PageLife& p) { return p.dialog_closed(kind, answer); };
}
// The answers used below: No stays on the page, Yes leaves it.
const Step QUESTION = opened(LeavePage);
const Step ALERT = opened(Alert);
const Step STAY = closed(LeavePage, DialogAnswer::No);
const Step LEAVE = closed(LeavePage, DialogAnswer::Yes);
const Step ALERT_ANSWERED = closed(Alert, DialogAnswer::Yes);

// Both timer starts expect PageLife::ANSWER_BOUND, the delay of a default-built PageLife.
const PageLifeEffect ASK_PAGE{.kind = Kind::AskPage};
const PageLifeEffect PROBE{.kind = Kind::ProbePage};
const PageLifeEffect WAIT_CLOSE{.kind = Kind::StartTimer, .timer = PageTimer::Close, .delay = PageLife::ANSWER_BOUND};
const PageLifeEffect STOP_CLOSE{.kind = Kind::StopTimer, .timer = PageTimer::Close};
const PageLifeEffect WAIT_QUERY{.kind = Kind::StartTimer, .timer = PageTimer::Query, .delay = PageLife::ANSWER_BOUND};
const PageLifeEffect STOP_QUERY{.kind = Kind::StopTimer, .timer = PageTimer::Query};
const PageLifeEffect CLOSE{.kind = Kind::Close};
const PageLifeEffect JOIN{.kind = Kind::JoinSession};
const PageLifeEffect OK{.kind = Kind::AnswerSession, .ok = true};
// A held session end carries the text that gives the reason.
const PageLifeEffect HELD{.kind = Kind::AnswerSession, .ok = false, .text = std::string(texts::SESSION_END_HELD)};
const PageLifeEffect WAITS{.kind = Kind::PersonWaits};
const PageLifeEffect ANSWERED{.kind = Kind::PersonAnswered};
// Log effects carry one of the texts:: log lines, compared exactly.
PageLifeEffect log(std::string_view text) {
  return {.kind = Kind::Log, .text = std::string(text)};
}

struct PageLifeCase {
  std::string_view name;
  std::vector<Step> before;
  Step step;
  PageLifeEffects effects;
};

// Effects of the prefix are dropped. Only the final step is compared, so each case checks one
// transition from the state the prefix reaches.
void replay(const PageLifeCase& c) {
  SCOPED_TRACE(c.name);
  PageLife life;
  for (const auto& step : c.before)
    step(life);
  EXPECT_EQ(c.step(life), c.effects);
}

// A close asks the page and starts the Close timer. The question stops that timer and leaves the
// choice to a person. Staying keeps the window and ends the pending close, while leaving restarts
// the timer for the unload. The timer running out, or the page's process ending with the question
// up, closes the window. The last case shows a timer firing after the window closed adds nothing.
const PageLifeCase CLOSING_CASES[] = {
    {.name = "a close asks the page and gives it the bound",
     .before = {},
     .step = CLOSE_KEY,
     .effects = {ASK_PAGE, WAIT_CLOSE}},
    {.name = "a page known to hang is not asked: the window closes at once",
     .before = {},
     .step = CLOSE_KEY_HUNG,
     .effects = {log(texts::LOG_CLOSING_HUNG), CLOSE}},
    {.name = "a page without a question lets go, and the window closes",
     .before = {CLOSE_KEY},
     .step = LOAD_STARTED,
     .effects = {CLOSE}},
    {.name = "a page that never answers is closed when the bound runs out",
     .before = {CLOSE_KEY},
     .step = CLOSE_TIMER,
     .effects = {log(texts::LOG_CLOSING_SILENT), CLOSE}},
    {.name = "a second close while waiting changes nothing", .before = {CLOSE_KEY}, .step = CLOSE_KEY, .effects = {}},
    {.name = "the page's question stops the bound: a person decides",
     .before = {CLOSE_KEY},
     .step = QUESTION,
     .effects = {WAITS, STOP_CLOSE}},
    {.name = "staying keeps the window", .before = {CLOSE_KEY, QUESTION}, .step = STAY, .effects = {ANSWERED}},
    {.name = "after staying, a load of the page's own is no close",
     .before = {CLOSE_KEY, QUESTION, STAY},
     .step = LOAD_STARTED,
     .effects = {}},
    {.name = "after staying, the next close asks again",
     .before = {CLOSE_KEY, QUESTION, STAY},
     .step = CLOSE_KEY,
     .effects = {ASK_PAGE, WAIT_CLOSE}},
    {.name = "leaving gives the page the bound to finish closing",
     .before = {CLOSE_KEY, QUESTION},
     .step = LEAVE,
     .effects = {ANSWERED, WAIT_CLOSE}},
    {.name = "after leaving, a page that hangs in its unload is closed when the bound runs out",
     .before = {CLOSE_KEY, QUESTION, LEAVE},
     .step = CLOSE_TIMER,
     .effects = {log(texts::LOG_CLOSING_SILENT), CLOSE}},
    {.name = "a page whose process ends with the question up closes at once",
     .before = {CLOSE_KEY, QUESTION},
     .step = closed(LeavePage, DialogAnswer::Gone),
     .effects = {CLOSE}},
    {.name = "the page cannot close the window by itself", .before = {}, .step = LOAD_STARTED, .effects = {}},
    {.name = "the window closes once", .before = {CLOSE_KEY, LOAD_STARTED}, .step = CLOSE_TIMER, .effects = {}},
};

TEST(PageLife, ClosesAfterThePagesOneChanceToAsk) {
  for (const auto& c : CLOSING_CASES)
    replay(c);
}

// The page's other dialogs are no leave-page question: they never stop the bound of a close, however many come.
const PageLifeCase OTHER_DIALOG_CASES[] = {
    {.name = "an alert during a close keeps the bound running",
     .before = {CLOSE_KEY},
     .step = ALERT,
     .effects = {WAITS}},
    {.name = "the bound runs out with an alert up: the window closes",
     .before = {CLOSE_KEY, ALERT},
     .step = CLOSE_TIMER,
     .effects = {log(texts::LOG_CLOSING_SILENT), CLOSE}},
    {.name = "alert after alert, answered, still end when the first bound runs out",
     .before = {CLOSE_KEY, ALERT, ALERT_ANSWERED, opened(Confirm), closed(Confirm, DialogAnswer::No), opened(Prompt)},
     .step = CLOSE_TIMER,
     .effects = {log(texts::LOG_CLOSING_SILENT), CLOSE}},
    {.name = "answering an alert during a close restarts nothing",
     .before = {CLOSE_KEY, ALERT},
     .step = ALERT_ANSWERED,
     .effects = {ANSWERED}},
    {.name = "a page whose process ends with an alert up during a close closes at once",
     .before = {CLOSE_KEY, ALERT},
     .step = closed(Alert, DialogAnswer::Gone),
     .effects = {CLOSE}},
    {.name = "an alert without a close only tells the recovery", .before = {}, .step = ALERT, .effects = {WAITS}},
    {.name = "a leave-page question of a reload, answered with no close asked, closes nothing",
     .before = {QUESTION},
     .step = STAY,
     .effects = {ANSWERED}},
};

// An alert, confirm or prompt opening reports that a person waits and its answer reports the
// answer, but none of them stops the Close timer. The timer started by the first close still ends
// the window, and a Gone answer during a close closes at once.
TEST(PageLife, OtherDialogsNeverHoldAClose) {
  for (const auto& c : OTHER_DIALOG_CASES)
    replay(c);
}

// A query sends a probe and starts the Query timer. The probe's answer stops the timer and gives
// OK or HELD, while a timeout gives OK. A query is answered once: a second query while waiting and
// a late probe both add nothing. An open leave-page question holds the session, a cancel stops the
// wait, and session_end answers OK and closes even over the question. After the end, further
// queries do nothing.
const PageLifeCase SESSION_CASES[] = {
    {.name = "the session client starts with the first finished load",
     .before = {},
     .step = LOAD_FINISHED,
     .effects = {JOIN}},
    {.name = "and only once", .before = {LOAD_FINISHED}, .step = LOAD_FINISHED, .effects = {}},
    {.name = "a query probes the page without leaving it", .before = {}, .step = QUERY, .effects = {PROBE, WAIT_QUERY}},
    {.name = "a page with nothing to ask lets the session end; the window stays",
     .before = {QUERY},
     .step = NOTHING_TO_ASK,
     .effects = {STOP_QUERY, OK}},
    {.name = "a page that would ask holds the session, with the reason",
     .before = {QUERY},
     .step = WOULD_ASK,
     .effects = {STOP_QUERY, HELD}},
    {.name = "a page that cannot say in time holds nothing", .before = {QUERY}, .step = QUERY_TIMER, .effects = {OK}},
    {.name = "an alert up during a query does not hold it",
     .before = {ALERT, QUERY},
     .step = QUERY_TIMER,
     .effects = {OK}},
    {.name = "a query while the leave-page question is up is held at once",
     .before = {CLOSE_KEY, QUESTION},
     .step = QUERY,
     .effects = {HELD}},
    {.name = "the leave-page question coming up during a query holds it",
     .before = {QUERY},
     .step = QUESTION,
     .effects = {WAITS, STOP_QUERY, HELD}},
    {.name = "a repeated query waits for the first one's answer", .before = {QUERY}, .step = QUERY, .effects = {}},
    {.name = "the query is answered once: a late probe is no second answer",
     .before = {QUERY, QUERY_TIMER},
     .step = WOULD_ASK,
     .effects = {}},
    {.name = "a called-off end stops waiting and closes nothing",
     .before = {QUERY},
     .step = CANCEL,
     .effects = {STOP_QUERY}},
    {.name = "after a called-off end the page's probe answers nobody",
     .before = {QUERY, CANCEL},
     .step = WOULD_ASK,
     .effects = {}},
    {.name = "a new query after a called-off one probes again",
     .before = {QUERY, WOULD_ASK, CANCEL},
     .step = QUERY,
     .effects = {PROBE, WAIT_QUERY}},
    {.name = "the end of the session is agreed to and closes without asking",
     .before = {QUERY, WOULD_ASK},
     .step = END,
     .effects = {OK, CLOSE}},
    {.name = "the end closes even with the leave-page question up",
     .before = {CLOSE_KEY, QUESTION, QUERY},
     .step = END,
     .effects = {OK, CLOSE}},
    {.name = "stop closes", .before = {}, .step = STOP, .effects = {CLOSE}},
    {.name = "a window closing while a query waits answers it",
     .before = {QUERY, CLOSE_KEY},
     .step = LOAD_STARTED,
     .effects = {OK, CLOSE}},
    {.name = "after the end, nothing more is asked or answered", .before = {END}, .step = QUERY, .effects = {}},
};

TEST(PageLife, AnswersTheSessionManagerWithoutLeavingThePage) {
  for (const auto& c : SESSION_CASES)
    replay(c);
}

// The bound passed to the constructor replaces ANSWER_BOUND in both the Close and the Query timer
// starts.
TEST(PageLife, GivesThePageTheBoundItWasGiven) {
  const std::chrono::milliseconds shortened{1200};  // as a test build may start it
  PageLife closing(shortened);
  EXPECT_EQ(closing.close_asked(true),
            (PageLifeEffects{ASK_PAGE, {.kind = Kind::StartTimer, .timer = PageTimer::Close, .delay = shortened}}));
  PageLife asked(shortened);
  EXPECT_EQ(asked.session_query(),
            (PageLifeEffects{PROBE, {.kind = Kind::StartTimer, .timer = PageTimer::Query, .delay = shortened}}));
}

// leaving picks what the leave-page question is about: the program while a close is pending, the
// page otherwise. Answering No ends the pending close.
TEST(PageLife, TheQuestionNamesTheProgramOnlyWhileAClose) {
  PageLife life;
  EXPECT_EQ(life.leaving(), Leaving::Page);  // a reload's question
  // The effects of these calls are not checked here; only the state they leave behind is.
  life.close_asked(true);
  EXPECT_EQ(life.leaving(), Leaving::Program);
  life.dialog_opened(LeavePage);
  life.dialog_closed(LeavePage, DialogAnswer::No);
  EXPECT_EQ(life.leaving(), Leaving::Page);  // the user stayed; the next reload asks about the page
}

}  // namespace
}  // namespace orvanto::shell
