#include "shell/find_bar.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvanto::shell {
namespace {

// One answer of the engine: a count for a search or a step (the engine says 1 for every step), or none (nothing
// found, or the text emptied).
struct Answer {
  std::optional<FindStep> step;  // none: nothing found
  unsigned count = 0;
  bool cleared = false;
};

struct CountCase {
  const char* why;
  std::vector<Answer> answers;
  std::string text;
};

constexpr unsigned MORE = std::numeric_limits<unsigned>::max();  // the engine's "more than it counts"

TEST(FindCount, FollowsTheStepsInRussian) {
  using enum FindStep;
  const CountCase cases[] = {
      {"nothing searched yet", {}, ""},
      {"a new text selects the first match", {{First, 12}}, "1 из 12"},
      {"next and next: a step's count is no count", {{First, 12}, {Next, 1}, {Next, 1}}, "3 из 12"},
      {"next past the last wraps to the first", {{First, 2}, {Next, 1}, {Next, 1}}, "1 из 2"},
      {"previous from the first wraps to the last", {{First, 12}, {Previous, 1}}, "12 из 12"},
      {"previous after next", {{First, 5}, {Next, 1}, {Next, 1}, {Previous, 1}}, "2 из 5"},
      {"a single match stays the first", {{First, 1}, {Next, 1}, {Previous, 1}}, "1 из 1"},
      {"a new text starts again", {{First, 5}, {Next, 1}, {First, 3}}, "1 из 3"},
      {"nothing found", {{std::nullopt, 0}}, "Не найдено"},
      {"a count of none is nothing found", {{First, 0}}, "Не найдено"},
      {"an emptied text says nothing", {{First, 5}, {.step = std::nullopt, .count = 0, .cleared = true}}, ""},
      {"more than the engine counts", {{First, MORE}, {Next, 1}}, "2 из более 1000"},
      {"exactly as many as counted", {{First, MAX_FIND_MATCHES}, {Previous, 1}}, "1000 из 1000"},
      {"previous from the first of too many stays within the count", {{First, MORE}, {Previous, 1}}, "1 из более 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FindCount count;
    for (const auto& answer : c.answers) {
      if (answer.cleared) {
        count.cleared();
      } else if (answer.step) {
        count.found(*answer.step, answer.count);
      } else {
        count.not_found();
      }
    }
    EXPECT_EQ(count.text(), c.text);
  }
}

}  // namespace
}  // namespace orvanto::shell
