#include "base/log_limit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanto {
namespace {

using std::chrono::milliseconds;

TEST(LogLimit, WritesAFewLinesOfAKindThenANoteThenSaysHowManyWereLeftOut) {
  struct Step {
    int at_ms;
    std::string kind;
    std::optional<std::string> written;
  };
  LogLimit limit;
  LogLimit::Clock::time_point start{};
  for (std::size_t i = 0; i < LogLimit::MAX_LINES; ++i)
    ASSERT_EQ(limit.admit("not opening", "line", start), "line") << i;
  const Step steps[] = {
      {.at_ms = 1, .kind = "not opening", .written = "not opening: more lines like this are left out for a while"},
      {.at_ms = 2, .kind = "not opening", .written = std::nullopt},  // quiet from here on
      {.at_ms = 3, .kind = "not opening", .written = std::nullopt},
      {.at_ms = 4, .kind = "download refused", .written = "line"},  // other kinds have their own share
      {.at_ms = 9999, .kind = "not opening", .written = std::nullopt},
      // The window slid past the first lines: written again, with the count of those left out (the note aside).
      {.at_ms = 10000, .kind = "not opening", .written = "line (3 more like it left out)"},
      {.at_ms = 10001, .kind = "not opening", .written = "line"},  // and the count starts afresh
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.kind + " at " + std::to_string(step.at_ms));
    EXPECT_EQ(limit.admit(step.kind, "line", start + milliseconds(step.at_ms)), step.written);
  }
}

TEST(LogLimit, AQuietKindWritesEveryLine) {
  LogLimit limit;
  LogLimit::Clock::time_point start{};
  // One line every second: never more than ten within the window.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(limit.admit("download saved", "saved " + std::to_string(i), start + milliseconds(1000 * i)),
              "saved " + std::to_string(i));
}

}  // namespace
}  // namespace orvanto
