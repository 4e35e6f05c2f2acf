/*
 * These tests cover WindowClosing, which decides how a window close proceeds. Each event (a close
 * asked, the page agreeing, a leave-page dialog opening or closing, the timer firing) returns an
 * ordered list of effects for the caller to carry out: ask the page, start or stop the answer
 * timer, log, close. Each case builds a fresh machine, replays the earlier steps with their
 * effects discarded, and compares only the last step's effects. A further test checks leaving(),
 * which tells whether the leave-page question is about the page or the whole program.
 */
#include "shell/closing.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "shell/texts.h"

namespace orvanto::shell {

// Found by GoogleTest next to the type, for readable failures.
void PrintTo(const ClosingEffect& effect, std::ostream* out) {
  *out << "{kind " << static_cast<int>(effect.kind) << ", " << effect.delay.count() << " ms, \"" << effect.text
       << "\"}";
}

namespace {

using Kind = ClosingEffect::Kind;
using Step = std::function<ClosingEffects(WindowClosing&)>;

// The flag passed to close_asked is true for a page that can be asked. Passing false, as ASK_HUNG
// does, skips the page and closes at once.
const Step ASK = [](WindowClosing& c) { return c.close_asked(true); };
const Step ASK_HUNG = [](WindowClosing& c) { return c.close_asked(false); };
const Step AGREED = [](WindowClosing& c) { return c.page_agreed(); };
const Step OPENED = [](WindowClosing& c) { return c.dialog_opened(); };
const Step TIMER = [](WindowClosing& c) { return c.timer_fired(); };
// Builds a step that reports a dialog's result; kind and answer are captured by value, so the step
// can be reused across cases.
Step closed(ScriptDialogKind kind, DialogAnswer answer) {
  return [=](WindowClosing& c) { return c.dialog_closed(kind, answer); };
}
const Step STAY = closed(ScriptDialogKind::LeavePage, DialogAnswer::No);
const Step LEAVE = closed(ScriptDialogKind::LeavePage, DialogAnswer::Yes);

const ClosingEffect ASK_PAGE{.kind = Kind::AskPage};
// The expected timer effect carries ANSWER_BOUND as its delay, so the comparison checks the delay
// as well as the kind.
const ClosingEffect WAIT{.kind = Kind::StartTimer, .delay = WindowClosing::ANSWER_BOUND};
const ClosingEffect STOP{.kind = Kind::StopTimer};
const ClosingEffect CLOSE{.kind = Kind::Close};
// The expected log text comes from the same texts constants the machine uses.
ClosingEffect log(std::string_view text) {
  return {.kind = Kind::Log, .text = std::string(text)};
}

// before sets up the state and its effects are ignored. effects must match the single step's
// result exactly, order included.
struct ClosingCase {
  std::string_view name;
  std::vector<Step> before;
  Step step;
  ClosingEffects effects;
};

// Worth noting here: after OPENED a TIMER does nothing, because opening the dialog stopped the
// bound. A Gone answer closes without a STOP, since no timer is running then. An answered alert
// restarts the bound with WAIT.
const ClosingCase CLOSING_CASES[] = {
    {.name = "a close asks the page and gives it the bound", .before = {}, .step = ASK, .effects = {ASK_PAGE, WAIT}},
    {.name = "a page known to hang is not asked: the window closes at once",
     .before = {},
     .step = ASK_HUNG,
     .effects = {log(texts::LOG_CLOSING_HUNG), CLOSE}},
    {.name = "a page without a question agrees, and the window closes",
     .before = {ASK},
     .step = AGREED,
     .effects = {STOP, CLOSE}},
    {.name = "a page that never answers is closed when the bound runs out",
     .before = {ASK},
     .step = TIMER,
     .effects = {log(texts::LOG_CLOSING_SILENT), CLOSE}},
    {.name = "a second close while waiting changes nothing", .before = {ASK}, .step = ASK, .effects = {}},
    {.name = "the page's question stops the bound: a person decides",
     .before = {ASK},
     .step = OPENED,
     .effects = {STOP}},
    {.name = "a timer of before the question closes nothing", .before = {ASK, OPENED}, .step = TIMER, .effects = {}},
    {.name = "staying keeps the window", .before = {ASK, OPENED}, .step = STAY, .effects = {}},
    {.name = "after staying, the page's timer and its own close are no request",
     .before = {ASK, OPENED, STAY},
     .step = AGREED,
     .effects = {}},
    {.name = "after staying, the next close asks again",
     .before = {ASK, OPENED, STAY},
     .step = ASK,
     .effects = {ASK_PAGE, WAIT}},
    {.name = "leaving gives the page the bound to finish closing",
     .before = {ASK, OPENED},
     .step = LEAVE,
     .effects = {WAIT}},
    {.name = "after leaving, the page's close closes the window",
     .before = {ASK, OPENED, LEAVE},
     .step = AGREED,
     .effects = {STOP, CLOSE}},
    {.name = "after leaving, a page that hangs in its unload is closed when the bound runs out",
     .before = {ASK, OPENED, LEAVE},
     .step = TIMER,
     .effects = {log(texts::LOG_CLOSING_SILENT), CLOSE}},
    {.name = "a page whose process ends with the question up closes at once",
     .before = {ASK, OPENED},
     .step = closed(ScriptDialogKind::LeavePage, DialogAnswer::Gone),
     .effects = {CLOSE}},
    {.name = "an alert answered during a close gives the page the bound again",
     .before = {ASK, OPENED},
     .step = closed(ScriptDialogKind::Alert, DialogAnswer::No),
     .effects = {WAIT}},
    {.name = "a leave-page question of a reload, answered with no close asked, closes nothing",
     .before = {OPENED},
     .step = STAY,
     .effects = {}},
    {.name = "the page cannot close the window by itself", .before = {}, .step = AGREED, .effects = {}},
};

TEST(WindowClosing, AnswersEachStepWithItsEffects) {
  for (const auto& c : CLOSING_CASES) {
    SCOPED_TRACE(c.name);
    // A fresh machine per case keeps state from leaking between cases.
    WindowClosing closing;
    for (const auto& step : c.before)
      step(closing);
    EXPECT_EQ(c.step(closing), c.effects);
  }
}

TEST(WindowClosing, TheQuestionNamesTheProgramOnlyWhileAClose) {
  WindowClosing closing;
  // With no close asked, a leave-page question can only come from a reload, so it concerns the
  // page.
  EXPECT_EQ(closing.leaving(), Leaving::Page);  // a reload's question
  closing.close_asked(true);
  EXPECT_EQ(closing.leaving(), Leaving::Program);
  closing.dialog_opened();
  closing.dialog_closed(ScriptDialogKind::LeavePage, DialogAnswer::No);
  // Staying ends the close, so leaving() falls back to the page until the next close is asked.
  EXPECT_EQ(closing.leaving(), Leaving::Page);  // the user stayed; the next reload asks about the page
}

}  // namespace
}  // namespace orvanto::shell
