#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// How the window gets the studio page back by itself: after a failed load, with a growing delay between tries
// and at once when the network changes; after the page's process died, by reloading, unless it keeps dying.
// Plain decisions; the backend unwraps the engine's events into these calls and carries out the answers.
namespace orvanto::platform {

using Clock = std::chrono::steady_clock;

// Why the studio page could not be shown.
enum class FailureKind { Offline, HostNotFound, Refused, ConnectionLost, TimedOut, Certificate, CrashLoop, Other };

// The delays between automatic tries: 2 s, doubling, at most 30 s; back to the start after a success.
class RetrySchedule {
 public:
  static constexpr std::chrono::milliseconds FIRST{2000};
  static constexpr std::chrono::milliseconds LONGEST{30000};

  // The delay before the next try; each call moves one step on.
  std::chrono::milliseconds next();
  void reset() { m_next = FIRST; }

 private:
  std::chrono::milliseconds m_next = FIRST;
};

// Counts deaths of the page's process: the third within a minute is a crash loop.
class CrashLoopGuard {
 public:
  static constexpr int DEATHS = 3;
  static constexpr std::chrono::seconds WINDOW{60};

  // Records one death at `now`; true when it completes a crash loop.
  bool record(Clock::time_point now);
  void reset() { m_deaths.clear(); }

 private:
  std::deque<Clock::time_point> m_deaths;
};

// What the window does after an event.
struct RecoveryStep {
  enum class Action { Nothing, LoadStudio, ShowFailure };
  Action action = Action::Nothing;
  // With ShowFailure: the text for the failure screen.
  std::string log;
  // With ShowFailure: when to load the studio again by itself; none means only the user (or a network change)
  // retries.
  std::optional<std::chrono::milliseconds> retry_in;
};

// The failure screen's text: what went wrong, the engine's own words, the address and how it goes on.
enum class RetryMode { Automatic, Manual };
std::string failure_log(FailureKind kind, std::string_view detail, std::string_view address, RetryMode mode);

// The certificate's problems in words, from GTlsCertificateFlags, joined with "; ".
std::string certificate_problems(std::uint32_t tls_flags);

// The decisions for one window.
class StudioRecovery {
 public:
  // The studio's main-frame load failed. `detail` is the engine's message (a certificate failure passes
  // `certificate_problems`). A certificate failure is never retried by itself: a server with a wrong
  // certificate is not asked again and again.
  RecoveryStep load_failed(FailureKind kind, std::string_view detail, std::string_view address);
  // The page's process ended for `reason` (not at our own request). Reload, unless this makes a crash loop,
  // which shows the failure and waits for the user.
  RecoveryStep process_died(std::string_view reason, std::string_view address, Clock::time_point now);
  // The network monitor reported a change; `available` is whether a network is there now.
  RecoveryStep network_changed(bool available);
  // A studio page committed: the failure is over.
  void studio_loaded();
  // The user asked to try again now.
  void retry_requested();

  bool failing() const { return m_failing; }

 private:
  RetrySchedule m_schedule;
  CrashLoopGuard m_crashes;
  bool m_failing = false;
};

}  // namespace orvanto::platform
