#include "shell/notifications.h"

#include <gtest/gtest.h>

namespace orvanto::shell {
namespace {

TEST(NotificationBody, EscapedOnlyForAServiceThatReadsMarkup) {
  EXPECT_EQ(notification_body("<b>5 & 6</b> \"q\" 'a'", true),
            "&lt;b&gt;5 &amp; 6&lt;/b&gt; &quot;q&quot; &apos;a&apos;");
  EXPECT_EQ(notification_body("<b>5 & 6</b>", false), "<b>5 & 6</b>");
  EXPECT_EQ(notification_body("Агент Нина закончила отчёт", true), "Агент Нина закончила отчёт");  // UTF-8 untouched
}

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
  EXPECT_EQ(book.closed(7), 100U);
}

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

TEST(NotificationBook, APageNotificationShownAgainKeepsOnlyTheNewestId) {
  NotificationBook book;
  book.shown(7, 100);
  book.shown(8, 100);
  EXPECT_FALSE(book.action_invoked(7, DEFAULT_ACTION).has_value());
  EXPECT_EQ(book.withdrawn(100), 8U);
}

}  // namespace
}  // namespace orvanto::shell
