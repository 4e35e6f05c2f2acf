#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// How the window keeps the studio page on screen: after a failed load it shows the boot page's failure screen
// and tries again by itself, with a growing delay between tries (sooner when the network changes); after the
// page's process died it reloads, unless the process keeps dying; a hung page gets a bar that offers a reload. A page
// that waits for the user to answer one of its script dialogs is not hung.
// Plain decisions: the backend unwraps the engine's signals into events, and carries out the effects that come
// back.
namespace orvanto::shell {

using Clock = std::chrono::steady_clock;

// Why a main-frame load of the studio ended without a page.
enum class FailureKind {
  Offline,
  HostNotFound,
  Refused,
  ConnectionLost,
  TimedOut,
  Certificate,
  CrashLoop,
  Other,
  // Ended on purpose: a new load replaced it, the navigation policy refused it, the response became a refused
  // download. No failure to reach the studio.
  Interrupted,
};

// A load error as the engine reports it, unwrapped: whose error domain it is, and its code there (GIO's error
// codes for Io, the engine's network error codes for Network).
enum class ErrorDomain { Policy, Plugin, Download, Network, Io, Resolver, Tls, Other };
struct LoadError {
  ErrorDomain domain;
  int code;
};

// The engine's network error codes that failure_kind reads; the GTK code checks them against the engine's.
inline constexpr int NETWORK_ERROR_TRANSPORT = 300;
inline constexpr int NETWORK_ERROR_CANCELLED = 302;

// Which failure a load error is. Loads that ended because something decided so (a new load replaced them, the
// navigation policy refused them, the response became a refused download) are interrupted.
FailureKind failure_kind(LoadError error);

// The delays between automatic tries: 2 s (or `first`), doubling, at most 30 s; back to the start after a success.
class RetrySchedule {
 public:
  static constexpr std::chrono::milliseconds FIRST{2000};
  static constexpr std::chrono::milliseconds LONGEST{30000};

  explicit RetrySchedule(std::chrono::milliseconds first = FIRST) : m_first(first), m_next(first) {}

  // The delay before the next try; each call moves one step on.
  std::chrono::milliseconds next();
  void reset() { m_next = m_first; }

 private:
  std::chrono::milliseconds m_first;
  std::chrono::milliseconds m_next;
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

// The failure screen's text: what went wrong, the engine's own words, the address and how it goes on.
enum class RetryMode { Automatic, Manual };
std::string failure_log(FailureKind kind, std::string_view detail, std::string_view address, RetryMode mode);

// The certificate's problems in words, from GTlsCertificateFlags, joined with "; ".
std::string certificate_problems(std::uint32_t tls_flags);

// Whether a load may be made again as it was: a GET (or HEAD, or a load of no HTTP at all) only fetches, while any
// other method (a form's POST) sends something that the user sent once. `http_method` is as the engine gives it,
// empty where the load is no HTTP request.
enum class Replay { Safe, Unsafe };
Replay replay_of(std::string_view http_method);

// The message bar above the page.
enum class Bar { Hidden, Unreachable, Hung };

enum class ReloadCache { Use, Bypass };

// What the engine reports, unwrapped into plain values.
namespace recovery_event {
// The engine may go on to `address` with the HTTP method `method` (empty where it is no HTTP request), in the main
// frame or in another one.
struct NavigationAllowed {
  std::string address;
  std::string method;
};
// A main-frame load of `address` began, or was redirected to `address`.
struct Started {
  std::string address;
};
// A main-frame document committed at `address`.
struct Committed {
  std::string address;
};
// The committed main-frame document finished loading.
struct Finished {};
// A main-frame load of `address` failed. `detail` is the engine's message, or `certificate_problems`.
struct Failed {
  FailureKind kind;
  std::string detail;
  std::string address;
  Clock::time_point at;
};
// The page's process ended for `reason`; `requested` when the shell ended it itself.
struct ProcessDied {
  std::string reason;
  bool requested = false;
  Clock::time_point at;
};
// The page's process stopped or started answering again.
struct Responsiveness {
  bool responsive;
};
// The network monitor reported a change; `available` is whether a network is there now.
struct NetworkChanged {
  bool available;
  Clock::time_point at;
};
// A script dialog of the page (alert, confirm, prompt, leave-page) came up: the page's process waits for a person,
// not hung, until the dialog closes.
struct DialogOpened {};
// The script dialog closed; `responsive` is the page process's state now.
struct DialogClosed {
  bool responsive;
};
// The retry timer that an earlier ScheduleRetry started has run out.
struct RetryTimerFired {};
// The load timer that an earlier WatchLoad started has run out; `loading` is whether the engine still loads.
struct LoadTimerFired {
  bool loading;
  Clock::time_point at;
};
// A reload key (F5, Ctrl+R; Ctrl+Shift+R bypasses the cache); `responsive` is the page process's state now.
struct ReloadKey {
  ReloadCache cache;
  bool responsive;
};
// The bar's button was pressed; `responsive` is the page process's state now.
struct BarButton {
  bool responsive;
};
// The user asked for the studio's start page (Alt+Home, the failure bar's home button); `responsive` is the page
// process's state now.
struct HomeRequested {
  bool responsive;
};
}  // namespace recovery_event

using RecoveryEvent =
    std::variant<recovery_event::NavigationAllowed, recovery_event::Started, recovery_event::Committed,
                 recovery_event::Finished, recovery_event::Failed, recovery_event::ProcessDied,
                 recovery_event::Responsiveness, recovery_event::NetworkChanged, recovery_event::DialogOpened,
                 recovery_event::DialogClosed, recovery_event::RetryTimerFired, recovery_event::LoadTimerFired,
                 recovery_event::ReloadKey, recovery_event::BarButton, recovery_event::HomeRequested>;

// One thing for the backend to do, in the order given.
struct RecoveryEffect {
  enum class Kind {
    LoadAddress,           // load `text` in the main frame
    Reload,                // reload the document on screen
    ReloadBypassingCache,  // the same, fetching everything afresh
    EndProcess,            // end the page's process (a hung one would never get to a reload)
    FillFailureScreen,     // hand `text` to the boot page on screen, which shows it as its failure screen
    ShowBar,               // show `bar` (Hidden hides it)
    ScheduleRetry,         // (re)start the one retry timer with `delay`; it replaces a running one
    CancelRetry,           // stop the retry timer, if it runs
    WatchLoad,             // (re)start the one load timer with `delay`; it replaces a running one
    StopWatchingLoad,      // stop the load timer, if it runs
    StopLoading,           // end the load under way
    WatchNetwork,          // from now on, report network changes
    Log,                   // write `text` as a line on standard error
    LeaveToEngine,         // the failed load is no concern of the shell: the engine shows what it shows
  };
  Kind kind;
  std::string text{};
  std::chrono::milliseconds delay{0};
  Bar bar = Bar::Hidden;

  bool operator==(const RecoveryEffect&) const = default;
};
using RecoveryEffects = std::vector<RecoveryEffect>;

// The recovery of one window's studio page.
class Recovery {
 public:
  // After network changes, a try waits this long for the network to settle: a burst of changes makes one try.
  static constexpr std::chrono::milliseconds NETWORK_SETTLE{1000};
  // How long a studio load may go without a response before it counts as timed out. A slow resolver may take
  // 30 s to answer (glibc's 5 s timeout, two attempts, three servers) and still succeed; the rest covers the
  // TLS handshake on a poor link and a server that starts cold. Much longer and the user is left looking at
  // "Открываю офис…" with no word of what is wrong.
  static constexpr std::chrono::milliseconds LOAD_BOUND{45000};

  // `studio_url` is what a retry loads when no other studio address failed; `boot_page_url` is the local page
  // whose failed state is the failure screen; a studio load without a response within `load_bound` times out;
  // the first automatic try comes `first_retry` after the failure.
  Recovery(std::string studio_url, std::string boot_page_url, std::chrono::milliseconds load_bound = LOAD_BOUND,
           std::chrono::milliseconds first_retry = RetrySchedule::FIRST);

  RecoveryEffects handle(const RecoveryEvent& event);

 private:
  RecoveryEffects on(const recovery_event::NavigationAllowed& event);
  RecoveryEffects on(const recovery_event::Started& event);
  RecoveryEffects on(const recovery_event::Committed& event);
  RecoveryEffects on(const recovery_event::Finished& event);
  RecoveryEffects on(const recovery_event::Failed& event);
  RecoveryEffects on(const recovery_event::ProcessDied& event);
  RecoveryEffects on(const recovery_event::Responsiveness& event);
  RecoveryEffects on(const recovery_event::NetworkChanged& event);
  RecoveryEffects on(const recovery_event::DialogOpened& event);
  RecoveryEffects on(const recovery_event::DialogClosed& event);
  RecoveryEffects on(const recovery_event::RetryTimerFired& event);
  RecoveryEffects on(const recovery_event::LoadTimerFired& event);
  RecoveryEffects on(const recovery_event::ReloadKey& event);
  RecoveryEffects on(const recovery_event::BarButton& event);
  RecoveryEffects on(const recovery_event::HomeRequested& event);

  void show_failure(RecoveryEffects& effects, std::string log, std::string address,
                    std::optional<std::chrono::milliseconds> retry_in, Clock::time_point now);
  void retry_now(RecoveryEffects& effects);
  void reload(RecoveryEffects& effects, ReloadCache cache, bool responsive);
  void show_bar(RecoveryEffects& effects, Bar bar);
  void show_hung(RecoveryEffects& effects);
  void cancel_retry(RecoveryEffects& effects);
  void stop_watching_load(RecoveryEffects& effects);
  // The studio address that a retry loads: the last one that failed, else the start address.
  const std::string& retry_address() const;
  // The studio address to bring back: the studio document on screen, else `retry_address`.
  std::string studio_address() const;
  // What brings back a studio load that cannot be made again: the last studio document that came by GET, else the
  // start address.
  const std::string& fetched_address() const;
  // Whether the main-frame load of `address` may be made again.
  Replay replay_of_load(std::string_view address) const;
  // `address`, or where its load sent something, the address that brings the studio back in its place.
  std::string replayable(std::string address) const;

  std::string m_studio_url;
  std::string m_boot_page_url;
  std::chrono::milliseconds m_load_bound;
  RetrySchedule m_schedule;
  CrashLoopGuard m_crashes;
  bool m_failing = false;
  FailureKind m_failure = FailureKind::Other;  // why, while failing
  std::string m_committed;                     // the address of the document on screen
  std::string m_failed_address;                // the studio address that a retry loads
  std::optional<std::string> m_failure_log;    // the text for the failure screen while it is wanted
  bool m_failure_page_ready = false;           // the boot page is on screen and its script has run
  Bar m_bar = Bar::Hidden;
  // A script dialog waits for the user: the page's process is blocked on purpose, so it is neither reported hung
  // nor reloaded nor ended.
  bool m_dialog_up = false;
  // The running retry timer: when this step's try was due, and when it is due now (a network change may bring
  // it forward, never beyond the step's own time).
  std::optional<Clock::time_point> m_step_due;
  std::optional<Clock::time_point> m_retry_due;
  bool m_watching_network = false;
  std::optional<std::string> m_loading;  // the studio address whose load waits for a response

  // The addresses that the engine was allowed to send something to since the last document committed, the latest
  // last. The engine names the address of a form's load only once it fails or commits: until then the view still
  // shows the document that sent it.
  std::deque<std::string> m_sent;
  Replay m_committed_replay = Replay::Safe;  // the document on screen
  std::string m_fetched;                     // the last studio document that came by GET
};

}  // namespace orvanto::shell
