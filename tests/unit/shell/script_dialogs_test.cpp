/*
 * Tests decide_script_dialog, which turns a dialog request (kind, message and source) into an
 * optional look, and DialogStreak, which counts a page's dialogs over time. The decide helper
 * fills in the studio URL, so each case varies only the page, the other frames, what is being left
 * or the turn. The origin cases check that only pages with the studio's scheme, host and port get
 * a dialog. The other-origin cases check the title and note when other frames are present. The
 * streak test moves its own clock through table steps, calling opening and then closed, or
 * page_changed for a new document.
 */
#include "shell/script_dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/texts.h"

namespace orvanto::shell {
namespace {

// The studio URL every case is checked against; decide puts it in whenever a case leaves
// studio_url empty.
const std::string STUDIO = "https://studio.example/my-studio/";
// Every dialog kind; PAGE_KINDS below drops LeavePage, which the turn tests handle apart.
constexpr ScriptDialogKind ALL_KINDS[] = {ScriptDialogKind::Alert, ScriptDialogKind::Confirm, ScriptDialogKind::Prompt,
                                          ScriptDialogKind::LeavePage};
constexpr ScriptDialogKind PAGE_KINDS[] = {ScriptDialogKind::Alert, ScriptDialogKind::Confirm,
                                           ScriptDialogKind::Prompt};

// source is taken by value, so filling in studio_url here changes only this copy, never the
// caller's designated-initializer argument.
std::optional<ScriptDialogLook> decide(ScriptDialogKind kind, std::string_view message, ScriptDialogSource source) {
  if (source.studio_url.empty()) source.studio_url = STUDIO;
  return decide_script_dialog(kind, message, source);
}

struct OriginCase {
  std::string_view page;
  bool shown;
};
// The 443 case expects the https default port written out to match the URL without a port, while
// 8443 and http differ; the empty page is a frame with no document yet.
constexpr OriginCase ORIGIN_CASES[] = {
    {.page = "https://studio.example/my-studio/room/7", .shown = true},  // any studio page
    {.page = "https://studio.example:443/other", .shown = true},         // the default port written out
    {.page = "http://studio.example/my-studio/", .shown = false},        // another scheme
    {.page = "https://studio.example:8443/", .shown = false},            // another port
    {.page = "https://evil.example/my-studio/", .shown = false},         // another host
    {.page = "orvanto://localhost/index.html", .shown = false},          // the boot page
    {.page = "about:blank", .shown = false},                             // nothing
    {.page = "", .shown = false},                                        // no document yet
};

TEST(ScriptDialogs, OnlyTheStudioOriginMayAsk) {
  for (const auto& c : ORIGIN_CASES) {
    SCOPED_TRACE(c.page);
    // Every kind, LeavePage included, obeys the same origin rule, and any shown look carries the
    // plain dialog title because these cases set no other frames.
    for (auto kind : ALL_KINDS) {
      auto look = decide(kind, "hi", {.page_url = c.page});
      EXPECT_EQ(look.has_value(), c.shown);
      if (look) {
        EXPECT_EQ(look->title, texts::DIALOG_TITLE);
      }
    }
  }
}

struct OtherOriginCase {
  ScriptDialogKind kind;
  bool shown;
  std::string_view title;
  std::string_view note;
};
constexpr OtherOriginCase OTHER_ORIGIN_CASES[] = {
    // An alert or a confirm is shown, but may be the frame's: it never wears the studio's name, and says so.
    {.kind = ScriptDialogKind::Alert,
     .shown = true,
     .title = texts::DIALOG_TITLE_MAYBE_EMBEDDED,
     .note = texts::DIALOG_MAYBE_EMBEDDED},
    {.kind = ScriptDialogKind::Confirm,
     .shown = true,
     .title = texts::DIALOG_TITLE_MAYBE_EMBEDDED,
     .note = texts::DIALOG_MAYBE_EMBEDDED},
    // What the user types into a prompt would go to whoever asked: not shown at all.
    {.kind = ScriptDialogKind::Prompt, .shown = false, .title = {}, .note = {}},
    // The leave-page question is the shell's own, about the whole page: it asks as ever.
    {.kind = ScriptDialogKind::LeavePage,
     .shown = true,
     .title = texts::DIALOG_TITLE,
     .note = texts::CHANGES_MAY_BE_LOST},
};

TEST(ScriptDialogs, ADialogThatAFrameOfAnotherOriginMayRaiseNeverWearsTheStudiosName) {
  for (const auto& c : OTHER_ORIGIN_CASES) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The page itself is the studio's, so only OtherFrames::Present can change the title and note
    // here.
    auto look =
        decide(c.kind, "Сеанс истёк. Введите пароль студии", {.page_url = STUDIO, .others = OtherFrames::Present});
    // ASSERT ends the whole test on a wrong shown flag, since the checks below would read a look
    // that is not there; continue skips the prompt, which is never shown.
    ASSERT_EQ(look.has_value(), c.shown);
    if (!look) continue;
    EXPECT_EQ(look->title, c.title);
    EXPECT_EQ(look->note, c.note);
  }
}

TEST(ScriptDialogs, TheLeavePageQuestionNamesWhatIsLeftAndStaysByDefault) {
  // The message is empty because the leave-page question comes from texts, LEAVE_PAGE or
  // LEAVE_PROGRAM by what is being left, not from the page.
  auto page = decide(ScriptDialogKind::LeavePage, "", {.page_url = STUDIO, .leaving = Leaving::Page});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->question, texts::LEAVE_PAGE);
  EXPECT_EQ(page->accept, texts::BUTTON_LEAVE);
  EXPECT_EQ(page->cancel, texts::BUTTON_STAY);
  // Stay is the default for both leave-page questions, so pressing Enter never leaves.
  EXPECT_FALSE(page->accept_by_default);

  auto program = decide(ScriptDialogKind::LeavePage, "", {.page_url = STUDIO, .leaving = Leaving::Program});
  ASSERT_TRUE(program);
  EXPECT_EQ(program->question, texts::LEAVE_PROGRAM);
  EXPECT_EQ(program->accept, texts::BUTTON_CLOSE);
  EXPECT_EQ(program->cancel, texts::BUTTON_STAY);
  EXPECT_FALSE(program->accept_by_default);

  // The page's other dialogs accept with Enter, as a browser's do; only a prompt has a text field, and an alert
  // has nothing to cancel.
  auto alert = decide(ScriptDialogKind::Alert, "a", {.page_url = STUDIO});
  auto prompt = decide(ScriptDialogKind::Prompt, "a", {.page_url = STUDIO});
  ASSERT_TRUE(alert && prompt);
  EXPECT_TRUE(alert->accept_by_default && prompt->accept_by_default);
  EXPECT_TRUE(alert->cancel.empty());
  // Only the prompt gets a text entry, and its question is the page's message as given, unlike the
  // leave-page question.
  EXPECT_TRUE(prompt->entry);
  EXPECT_FALSE(alert->entry);
  EXPECT_EQ(prompt->question, "a");
}

TEST(ScriptDialogs, TheTurnDecidesTheOfferAndTheAnswerAtOnce) {
  for (auto kind : PAGE_KINDS) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Show gives no stop button and OfferStop adds DIALOG_STOP; AnswerAtOnce yields no look at
    // all, so the dialog is answered without being shown.
    auto usual = decide(kind, "a", {.page_url = STUDIO, .turn = DialogTurn::Show});
    auto offer = decide(kind, "a", {.page_url = STUDIO, .turn = DialogTurn::OfferStop});
    ASSERT_TRUE(usual && offer);
    EXPECT_TRUE(usual->stop.empty());
    EXPECT_EQ(offer->stop, texts::DIALOG_STOP);
    EXPECT_FALSE(decide(kind, "a", {.page_url = STUDIO, .turn = DialogTurn::AnswerAtOnce}));
  }
  // Stopping the page's dialogs never lets it go without its leave-page question.
  EXPECT_TRUE(decide(ScriptDialogKind::LeavePage, "", {.page_url = STUDIO, .turn = DialogTurn::AnswerAtOnce}));
}

TEST(ScriptDialogs, ALongMessageIsCutBetweenCharacters) {
  // "ж" takes two bytes: the limit falls inside one of them when the text starts one byte off.
  std::string message = "a";
  // The leading "a" puts every two-byte character at an odd offset. With a limit of 8, for
  // example, bytes 7 and 8 hold one character, so the text keeps bytes 0 to 6 ("a" and three
  // characters) and then the ellipsis. Growing the text to twice the limit makes sure it is always
  // cut.
  while (message.size() < MESSAGE_LIMIT * 2)
    message += "ж";
  auto look = decide(ScriptDialogKind::Alert, message, {.page_url = STUDIO});
  ASSERT_TRUE(look);
  EXPECT_EQ(look->question, message.substr(0, MESSAGE_LIMIT - 1) + "…");

  // A message of exactly the limit is kept whole, with no ellipsis.
  std::string exact(MESSAGE_LIMIT, 'x');
  EXPECT_EQ(decide(ScriptDialogKind::Confirm, exact, {.page_url = STUDIO})->question, exact);
}

// One step of a page's dialogs: time passes, then a dialog wants to come up (and gets `turn`) and ends (the user
// takes the offer to stop or not), or another document comes.
struct StreakStep {
  // Milliseconds added to the test clock before this step's event.
  int after_ms;
  // A NewDocument step only calls page_changed and opens no dialog, so its turn and stop are not
  // read.
  enum class Event { Dialog, LeavePage, NewDocument } event = Event::Dialog;
  DialogTurn turn = DialogTurn::Show;
  // Whether the user takes the stop offer when this dialog closes; it is not read for a step
  // answered at once.
  DialogStreak::Stop stop = DialogStreak::Stop::No;
  const char* why;
};
using Event = StreakStep::Event;
using enum DialogTurn;
constexpr auto STOP = DialogStreak::Stop::Yes;

struct StreakCase {
  const char* name;
  std::vector<StreakStep> steps;
};

// The rules the cases trace: a dialog is in a row only if it opens less than 3000 ms after the
// last one closed, and the third in a row offers the stop. Once the stop is taken, page dialogs
// are answered at once. page_changed lifts the stop but keeps the count unless a pause came first.
// Leave-page questions are never counted and never stopped.
const StreakCase STREAK_CASES[] = {
    {"a loop of alerts",
     {{.after_ms = 0, .turn = Show, .why = "the first"},
      {.after_ms = 10, .turn = Show, .why = "the second in a row"},
      {.after_ms = 10, .turn = OfferStop, .why = "the third in a row offers the stop"},
      {.after_ms = 10, .turn = OfferStop, .stop = STOP, .why = "the offer stays; the user takes it"},
      {.after_ms = 10, .turn = AnswerAtOnce, .why = "stopped"},
      {.after_ms = 60'000, .turn = AnswerAtOnce, .why = "stopped however long after"}}},
    {"dialogs that come slowly",
     {{.after_ms = 0, .turn = Show, .why = "the first"},
      {.after_ms = 3000, .turn = Show, .why = "exactly the bound after the last one ended is slow"},
      {.after_ms = 2999, .turn = Show, .why = "the second in a row"},
      {.after_ms = 5000, .turn = Show, .why = "a pause starts the count again"},
      {.after_ms = 1, .turn = Show, .why = "the second in a row"},
      {.after_ms = 1, .turn = OfferStop, .why = "the third"}}},
    {"the offer declined",
     {{.after_ms = 0, .turn = Show, .why = "the first"},
      {.after_ms = 0, .turn = Show, .why = "the second"},
      {.after_ms = 0, .turn = OfferStop, .why = "offered, not taken"},
      {.after_ms = 0, .turn = OfferStop, .why = "still offered"},
      {.after_ms = 4000, .turn = Show, .why = "after a pause, a dialog as usual"}}},
    {"a new document",
     {{.after_ms = 0, .turn = Show, .why = "the first"},
      {.after_ms = 0, .turn = Show, .why = "the second"},
      {.after_ms = 0, .turn = OfferStop, .stop = STOP, .why = "stopped"},
      {.after_ms = 0, .event = Event::NewDocument, .why = "a reload"},
      {.after_ms = 0, .turn = OfferStop, .why = "shown again; a page that reloads into a loop is offered at once"},
      {.after_ms = 4000, .event = Event::NewDocument, .why = "a navigation"},
      {.after_ms = 4000, .turn = Show, .why = "a new page after a pause starts afresh"}}},
    {"the leave-page question",
     {{.after_ms = 0, .turn = Show, .why = "the first"},
      {.after_ms = 0, .turn = Show, .why = "the second"},
      {.after_ms = 0, .event = Event::LeavePage, .turn = Show, .why = "never counted, never offers"},
      {.after_ms = 0, .turn = OfferStop, .stop = STOP, .why = "the third page dialog"},
      {.after_ms = 0, .event = Event::LeavePage, .turn = Show, .why = "never stopped"}}},
};

TEST(DialogStreak, OffersToStopAPagesDialogsInQuickSuccessionAndAnswersThemOnceStopped) {
  for (const auto& c : STREAK_CASES) {
    SCOPED_TRACE(c.name);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // Each case gets a fresh streak whose clock lambda reads now by reference, so advancing now in
    // the loop is the time the streak sees.
    DialogStreak streak([&now] { return now; });
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.why);
      now += std::chrono::milliseconds(step.after_ms);
      if (step.event == Event::NewDocument) {
        streak.page_changed();
        continue;
      }
      // Every page dialog is driven as an Alert here; only the LeavePage kind is treated apart.
      const DialogTurn turn =
          streak.opening(step.event == Event::LeavePage ? ScriptDialogKind::LeavePage : ScriptDialogKind::Alert);
      EXPECT_EQ(turn, step.turn);
      // A dialog answered at once is never shown, so it has no close to report.
      if (turn != DialogTurn::AnswerAtOnce) streak.closed(step.stop);
    }
  }
}

}  // namespace
}  // namespace orvanto::shell
