/*
 * Checks three notification helpers against fixed expectations. notification_body escapes markup
 * characters only when the service reads markup. NotificationQueue gives each notification a page
 * shows a verdict: connect to the bus, wait, send, refuse as too many, or no bus. It releases the
 * waiting ids when the service's capabilities arrive or the bus fails. NotificationBook ties
 * notification ids to page ids so that clicks, closes and withdrawals reach the right page.
 */
#include "shell/notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvanto::shell {
namespace {

// With true, the five characters &, <, >, double quote and single quote become entities, and each
// one is escaped wherever it occurs. With false the text passes through as given. Cyrillic text
// has none of the five, so it comes back byte for byte.
TEST(NotificationBody, EscapedOnlyForAServiceThatReadsMarkup) {
  EXPECT_EQ(notification_body("<b>5 & 6</b> \"q\" 'a'", true),
            "&lt;b&gt;5 &amp; 6&lt;/b&gt; &quot;q&quot; &apos;a&apos;");
  EXPECT_EQ(notification_body("<b>5 & 6</b>", false), "<b>5 & 6</b>");
  EXPECT_EQ(notification_body("Агент Нина закончила отчёт", true), "Агент Нина закончила отчёт");  // UTF-8 untouched
}

using Arrival = NotificationQueue::Arrival;
using std::chrono::milliseconds;
using std::chrono::seconds;
// Every step time is an offset added to T0, which is 1000 seconds past the clock's epoch, so an
// offset of zero means T0 itself.
constexpr NotificationQueue::Clock::time_point T0{seconds(1000)};

// One step of the queue's life: a notification that the page shows, an answer of the bus or of the service.
struct QueueStep {
  // event picks which queue call the step makes, and each field after it is read only for the
  // events noted beside it.
  enum { Show, BusFails, Capabilities } event;
  // Left at zero for Capabilities steps, because capabilities_known takes no time.
  NotificationQueue::Clock::duration at{};
  std::uint64_t page_id = 0;              // Show
  // nullopt stands for a service that gave no answer. The second case expects the queue to end up
  // treating such a service as reading markup.
  std::optional<bool> reads_markup{};     // Capabilities
  Arrival arrival = Arrival::Send;        // Show: the verdict
  // Compared as a whole vector, so both the set of ids and their order must match.
  std::vector<std::uint64_t> released{};  // BusFails, Capabilities: the waiting ones, in order
};

struct QueueCase {
  const char* name;
  std::vector<QueueStep> steps;
  // Checked against service_reads_markup() once the last step of the case has run.
  bool reads_markup = true;  // at the end
};

// In the flood case, ids 1 to 10 all arrive within five seconds of T0, so ids 11 and 12, at 5 s
// and 9.999 s, are TooMany. At exactly 10 s the nine sent at T0 leave the window, so 13 and 14 are
// sent. Without a bus, shows at 1 s and 60 s get NoBus and the one at 61 s gets Connect, which
// puts the end of the pause after 60 s and by 61 s from T0.
TEST(NotificationQueue, SendsInOrderOnceTheServiceIsKnownAndPausesWithoutABus) {
  using enum Arrival;
  // In the last case, ten waiting notifications already fill the cap. The eleventh is therefore
  // refused and is missing from the ids that capabilities_known releases.
  const QueueCase cases[] = {
      {.name = "notifications wait for the capabilities and leave in the order shown, later ones go at once",
       .steps = {{.event = QueueStep::Show, .page_id = 1, .arrival = Connect},
                 {.event = QueueStep::Show, .at = milliseconds(500), .page_id = 2, .arrival = Wait},
                 {.event = QueueStep::Show, .at = milliseconds(900), .page_id = 3, .arrival = Wait},
                 {.event = QueueStep::Capabilities, .reads_markup = false, .released = {1, 2, 3}},
                 {.event = QueueStep::Show, .at = seconds(2), .page_id = 4, .arrival = Send}},
       .reads_markup = false},
      {.name = "a service that gives no answer gets escaped bodies",
       .steps = {{.event = QueueStep::Show, .page_id = 1, .arrival = Connect},
                 {.event = QueueStep::Capabilities, .reads_markup = std::nullopt, .released = {1}}},
       .reads_markup = true},
      {.name = "without a bus the waiting close, and the bus is tried again only after the pause",
       .steps = {{.event = QueueStep::Show, .page_id = 1, .arrival = Connect},
                 {.event = QueueStep::Show, .page_id = 2, .arrival = Wait},
                 {.event = QueueStep::BusFails, .at = milliseconds(100), .released = {1, 2}},
                 {.event = QueueStep::Show, .at = seconds(1), .page_id = 3, .arrival = NoBus},
                 {.event = QueueStep::Show, .at = seconds(60), .page_id = 4, .arrival = NoBus},
                 {.event = QueueStep::Show, .at = seconds(61), .page_id = 5, .arrival = Connect}}},
      {.name = "a flood is capped at ten in ten seconds, and the cap opens as the window moves on",
       .steps = {{.event = QueueStep::Show, .page_id = 1, .arrival = Connect},
                 {.event = QueueStep::Capabilities, .reads_markup = true, .released = {1}},
                 {.event = QueueStep::Show, .page_id = 2, .arrival = Send},
                 {.event = QueueStep::Show, .page_id = 3, .arrival = Send},
                 {.event = QueueStep::Show, .page_id = 4, .arrival = Send},
                 {.event = QueueStep::Show, .page_id = 5, .arrival = Send},
                 {.event = QueueStep::Show, .page_id = 6, .arrival = Send},
                 {.event = QueueStep::Show, .page_id = 7, .arrival = Send},
                 {.event = QueueStep::Show, .page_id = 8, .arrival = Send},
                 {.event = QueueStep::Show, .page_id = 9, .arrival = Send},
                 {.event = QueueStep::Show, .at = seconds(5), .page_id = 10, .arrival = Send},
                 {.event = QueueStep::Show, .at = seconds(5), .page_id = 11, .arrival = TooMany},
                 {.event = QueueStep::Show, .at = milliseconds(9999), .page_id = 12, .arrival = TooMany},
                 {.event = QueueStep::Show, .at = seconds(10), .page_id = 13, .arrival = Send},
                 {.event = QueueStep::Show, .at = seconds(10), .page_id = 14, .arrival = Send}}},
      {.name = "notifications that wait count against the cap too",
       .steps = {{.event = QueueStep::Show, .page_id = 1, .arrival = Connect},
                 {.event = QueueStep::Show, .page_id = 2, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 3, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 4, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 5, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 6, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 7, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 8, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 9, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 10, .arrival = Wait},
                 {.event = QueueStep::Show, .page_id = 11, .arrival = TooMany},
                 {.event = QueueStep::Capabilities,
                  .reads_markup = true,
                  .released = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh queue for each case, so the verdicts depend only on the earlier steps of that same
    // case.
    NotificationQueue queue;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // The steps have no names, so the index is what tells a failing step apart in the trace.
      SCOPED_TRACE(testing::Message() << "step " << i);
      const auto& step = c.steps[i];
      switch (step.event) {
        case QueueStep::Show:
          // arrived returns the verdict for one page notification at the given time, and it also
          // changes the queue's state for the steps that follow.
          EXPECT_EQ(queue.arrived(step.page_id, T0 + step.at), step.arrival);
          break;
        case QueueStep::BusFails:
          // bus_failed returns the ids that were waiting, in the order they arrived.
          EXPECT_EQ(queue.bus_failed(T0 + step.at), step.released);
          break;
        case QueueStep::Capabilities:
          // capabilities_known returns the waiting ids in arrival order. After it, later arrivals
          // get Send instead of Wait.
          EXPECT_EQ(queue.capabilities_known(step.reads_markup), step.released);
          break;
      }
    }
    EXPECT_EQ(queue.service_reads_markup(), c.reads_markup);
  }
}

// shown ties notification id 7 to page id 100, and activation_token attaches a token to id 7.
// action_invoked with DEFAULT_ACTION then returns a click for page 100 that carries the token. The
// first action uses the token up.
TEST(NotificationBook, AClickOnAShownNotificationCarriesItsToken) {
  NotificationBook book;
  book.shown(7, 100);
  book.activation_token(7, "token-7");
  auto click = book.action_invoked(7, DEFAULT_ACTION);
  ASSERT_TRUE(click.has_value());
  EXPECT_EQ(click->page_id, 100U);
  EXPECT_EQ(click->activation_token, "token-7");
  // The token served its action; a second click (X11 sends none) goes without one.
  auto again = book.action_invoked(7, DEFAULT_ACTION);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->activation_token, "");
}

// An action other than DEFAULT_ACTION gives no click. An id that shown never recorded gives
// nothing from action_invoked or closed, and a token sent for such an id is dropped.
TEST(NotificationBook, OtherActionsAndStrangeIdsAreNoClick) {
  NotificationBook book;
  book.shown(7, 100);
  book.activation_token(7, "token-7");
  EXPECT_FALSE(book.action_invoked(7, "snooze").has_value());
  // The token went with the other action; it is not kept for a later click.
  EXPECT_EQ(book.action_invoked(7, DEFAULT_ACTION)->activation_token, "");
  EXPECT_FALSE(book.action_invoked(8, DEFAULT_ACTION).has_value());  // another program's notification
  book.activation_token(8, "not ours");                              // keeps nothing for an id that is not the page's
  EXPECT_FALSE(book.action_invoked(8, DEFAULT_ACTION).has_value());
  EXPECT_FALSE(book.closed(8).has_value());
  // closed returns the page id of a known notification, here 100 for id 7.
  EXPECT_EQ(book.closed(7), 100U);
}

// closed forgets an entry by its notification id. withdrawn forgets by page id and returns the
// notification id. After either call, the entry is gone for closed, withdrawn and action_invoked
// alike.
TEST(NotificationBook, ClosingFromEitherSideForgets) {
  NotificationBook book;
  book.shown(7, 100);
  book.shown(9, 200);
  EXPECT_EQ(book.closed(7), 100U);
  EXPECT_FALSE(book.closed(7).has_value());
  EXPECT_FALSE(book.action_invoked(7, DEFAULT_ACTION).has_value());
  EXPECT_EQ(book.withdrawn(200), 9U);
  EXPECT_FALSE(book.withdrawn(200).has_value());
  EXPECT_FALSE(book.closed(9).has_value());
  EXPECT_FALSE(book.action_invoked(9, DEFAULT_ACTION).has_value());
}

// A second shown for page 100 replaces id 7 with id 8. Id 7 then maps to no page, and withdrawing
// page 100 returns 8.
TEST(NotificationBook, APageNotificationShownAgainKeepsOnlyTheNewestId) {
  NotificationBook book;
  book.shown(7, 100);
  book.shown(8, 100);
  EXPECT_FALSE(book.action_invoked(7, DEFAULT_ACTION).has_value());
  EXPECT_EQ(book.withdrawn(100), 8U);
}

}  // namespace
}  // namespace orvanto::shell
