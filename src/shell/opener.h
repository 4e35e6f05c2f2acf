#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string_view>

#include "platform/app.h"

// Keeps a page from flooding the desktop with browsers and file managers: a page can ask for an opening with
// every navigation, frame and window request, and needs no user gesture for it. What the user asks for with a
// click is never capped: a limit that swallowed a user's click would look like a dead link.
namespace orvanto::shell {

class OpeningLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this many openings without a gesture within `WINDOW`; a user following links opens far fewer.
  static constexpr std::size_t MAX_OPENINGS = 5;
  static constexpr std::chrono::seconds WINDOW{10};
  // A user's opening of the same target again within this time is the second click of a double click.
  static constexpr std::chrono::seconds USER_REPEAT{1};

  enum class Verdict {
    Open,      // start the opener
    Repeated,  // the same target was opened a moment ago: once is enough
    TooMany,   // the window's openings without a gesture are used up
  };

  // Judges an opening of `target` at `now` and, when it is admitted, counts it. An opening without a gesture is
  // refused when the same target opened within `WINDOW` or `MAX_OPENINGS` openings without a gesture did; a
  // user's opening only when the same target opened within `USER_REPEAT`, and it never uses up the others' cap.
  // Denied openings do not count, so a flood does not keep the limit closed for longer than the window.
  Verdict admit(std::string_view target, platform::Gesture gesture, Clock::time_point now);

 private:
  struct Opening {
    Clock::time_point at;
    std::size_t target_hash;  // targets can be long (data: addresses); a collision only refuses an opening
    platform::Gesture gesture;
  };
  std::deque<Opening> m_recent;
};

// Why an opening was refused, for standard error and the caller; empty for Open.
std::string_view refusal_reason(OpeningLimit::Verdict verdict);

}  // namespace orvanto::shell
