#include "shell/history.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvanto::shell {
namespace {

TEST(History, MouseButtonsEightAndNineStepBackAndForward) {
  EXPECT_EQ(history_button(8), HistoryStep::Back);
  EXPECT_EQ(history_button(9), HistoryStep::Forward);
  for (unsigned other : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 10U}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(history_button(other), std::nullopt);  // clicks, the wheel and its tilt stay the page's
  }
}

struct TargetCase {
  const char* why;
  std::vector<std::string_view> addresses;  // one direction's history, nearest first
  std::optional<std::size_t> target;
};

TEST(History, AStepLandsOnTheNearestStudioPage) {
  const TargetCase cases[] = {
      {"no history: nothing happens", {}, std::nullopt},
      {"the page before", {"https://studio.example/my-studio/", "https://studio.example/a"}, 0},
      // A failed load left the boot page between two studio pages: it says "loading" for good once left.
      {"the boot page is passed over", {"orvanto://localhost/index.html", "https://studio.example/my-studio/"}, 1},
      {"only the boot page: nothing happens", {"orvanto://localhost/index.html"}, std::nullopt},
      {"an http studio (a development server) counts", {"about:blank", "HTTP://localhost:8080/"}, 1},
      {"other schemes are no studio page", {"data:text/html,x", "blob:https://studio.example/1"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(history_target(c.addresses), c.target);
  }
}

}  // namespace
}  // namespace orvanto::shell
