#pragma once

#include <chrono>
#include <functional>
#include <optional>

// The bounds that end-to-end tests shorten, so that a test waits for the program's own events rather than for its
// clocks. Only development and test builds (those that trust a local certificate) read them, from the
// environment; the production build has no code that reads them and always keeps the usual bounds.
namespace orvanto::shell {

struct TestSettings {
  std::optional<std::chrono::milliseconds> load_bound;    // ORVANTO_TEST_LOAD_BOUND_MS: a studio load's response
  std::optional<std::chrono::milliseconds> answer_bound;  // ORVANTO_TEST_ANSWER_BOUND_MS: the page's answer to a close
  std::optional<std::chrono::milliseconds> first_retry;   // ORVANTO_TEST_FIRST_RETRY_MS: the first automatic retry
};

// Returns the value of an environment variable, or null where it is not set.
using VariableReader = std::function<const char*(const char* name)>;

// The settings that `variable` gives. A value that is not a positive whole number of milliseconds sets nothing.
TestSettings read_test_settings(const VariableReader& variable);

// This run's settings: read from the environment once in a test build, none at all in a production build.
const TestSettings& test_settings();

}  // namespace orvanto::shell
