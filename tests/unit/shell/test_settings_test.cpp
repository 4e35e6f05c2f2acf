#include "shell/test_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace orvanto::shell {
namespace {

using namespace std::chrono_literals;

TEST(TestSettings, TakesOnlyPositiveWholeMilliseconds) {
  struct Case {
    const char* text;  // null: the variable is not set
    std::optional<std::chrono::milliseconds> bound;
  };
  const Case cases[] = {
      {.text = "1500", .bound = 1500ms},
      {.text = nullptr, .bound = std::nullopt},        // not set: the usual bound
      {.text = "", .bound = std::nullopt},             // set to nothing
      {.text = "0", .bound = std::nullopt},            // a bound of nothing would fire at once
      {.text = "-300", .bound = std::nullopt},         // no negative time
      {.text = "300ms", .bound = std::nullopt},        // a unit after the number
      {.text = " 300", .bound = std::nullopt},         // a space before it
      {.text = "1.5", .bound = std::nullopt},          // not whole
      {.text = "99999999999", .bound = std::nullopt},  // beyond what the timers take
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(not set)" : c.text);
    auto settings = read_test_settings(
        [&](const char* name) { return std::string(name) == "ORVANTO_TEST_LOAD_BOUND_MS" ? c.text : nullptr; });
    EXPECT_EQ(settings.load_bound, c.bound);
    EXPECT_EQ(settings.answer_bound, std::nullopt);
    EXPECT_EQ(settings.first_retry, std::nullopt);
  }
}

TEST(TestSettings, ReadsEachBoundFromItsOwnVariable) {
  const std::map<std::string, const char*> environment = {
      {"ORVANTO_TEST_LOAD_BOUND_MS", "3000"},
      {"ORVANTO_TEST_ANSWER_BOUND_MS", "1200"},
      {"ORVANTO_TEST_FIRST_RETRY_MS", "250"},
  };
  auto settings = read_test_settings([&](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second;
  });
  EXPECT_EQ(settings.load_bound, 3000ms);
  EXPECT_EQ(settings.answer_bound, 1200ms);
  EXPECT_EQ(settings.first_retry, 250ms);
}

}  // namespace
}  // namespace orvanto::shell
