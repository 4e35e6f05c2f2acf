#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Keeps the lines that a page can cause over and over (refused openings and downloads) from flooding standard
// error: the main thread writes them synchronously, between the studio's frames.
namespace orvanto {

class LogLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this many lines of one kind within `WINDOW`, and a note when more are left out: enough to see what
  // happened, never a flood.
  static constexpr std::size_t MAX_LINES = 20;
  static constexpr std::chrono::seconds WINDOW{10};

  // The line to write for `text`, a line of `kind` (a fixed name of the program's, such as "not opening"), at
  // `now`; none when it is left out. The first line left out becomes a note that lines of the kind are left out
  // for a while; the next line written says how many were.
  std::optional<std::string> admit(std::string_view kind, std::string_view text, Clock::time_point now);

 private:
  struct Kind {
    std::deque<Clock::time_point> written;
    std::size_t left_out = 0;
  };
  std::map<std::string, Kind, std::less<>> m_kinds;
};

}  // namespace orvanto
