#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// Keeps a page from flooding the desktop with browsers and file managers: a page can ask for an opening with
// every navigation, frame and window request, and needs no user gesture for it.
namespace orvanto::platform {

class OpeningLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this many openings within `WINDOW`; a user following links opens far fewer.
  static constexpr std::size_t MAX_OPENINGS = 5;
  static constexpr std::chrono::seconds WINDOW{10};

  enum class Verdict {
    Open,      // start the opener
    Repeated,  // the same target was opened within the window: once is enough
    TooMany,   // the window's openings are used up
  };

  // Judges an opening of `target` at `now` and, when it is admitted, counts it. Denied openings do not count,
  // so a flood does not keep the limit closed for longer than the window.
  Verdict admit(std::string_view target, Clock::time_point now);

 private:
  struct Opening {
    Clock::time_point at;
    std::string target;
  };
  std::deque<Opening> m_recent;
};

}  // namespace orvanto::platform
