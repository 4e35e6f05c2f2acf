/*
 * Turns environment variables into optional millisecond bounds: read_test_settings parses three
 * variables through a reader that it is given, so tests can pass their own, and test_settings
 * keeps one result for the whole run in a function-local static.
 */
#include "shell/test_settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "orvanto/config.h"

namespace orvanto::shell {

namespace {

std::optional<std::chrono::milliseconds> milliseconds(const char* text) {
  if (text == nullptr) return std::nullopt;
  const char* end = text + std::strlen(text);
  unsigned value = 0;
  auto [stop, error] = std::from_chars(text, end, value);
  // A sign, leading blanks, trailing text such as "50ms", an empty value and overflow all fail
  // here; "0" is turned away too.
  if (error != std::errc{} || stop != end || value == 0) return std::nullopt;
  return std::chrono::milliseconds{value};
}

}  // namespace

TestSettings read_test_settings(const VariableReader& variable) {
  return {
      .load_bound = milliseconds(variable("ORVANTO_TEST_LOAD_BOUND_MS")),
      .answer_bound = milliseconds(variable("ORVANTO_TEST_ANSWER_BOUND_MS")),
      .first_retry = milliseconds(variable("ORVANTO_TEST_FIRST_RETRY_MS")),
  };
}

const TestSettings& test_settings() {
#if ORVANTO_READS_TEST_SETTINGS
  static const TestSettings settings = read_test_settings([](const char* name) { return std::getenv(name); });
#else
  static const TestSettings settings{};
#endif
  return settings;
}

}  // namespace orvanto::shell
