/*
 * Checks the shell's recovery rules as plain logic: the retry backoff, which requests a retry may
 * send again, how engine errors sort into failure kinds, the crash-loop verdict, and the Recovery
 * state machine. Recovery takes one event at a time through handle() and answers each with an
 * ordered list of effects. Most tests therefore replay a `before` sequence on a fresh Recovery,
 * then compare its answer to the next event with a list built from the helpers below. Expected log
 * texts come from failure_log itself. tries_with plays the backend over simulated milliseconds to
 * check how network changes and the backoff combine.
 */
#include "shell/recovery.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "shell/texts.h"

namespace orvanto::shell {

// Found by GoogleTest next to the type, for readable failures.
void PrintTo(const RecoveryEffect& effect, std::ostream* out) {
  *out << "{kind " << static_cast<int>(effect.kind) << ", \"" << effect.text << "\", " << effect.delay.count()
       << " ms, bar " << static_cast<int>(effect.bar) << "}";
}

namespace {

using namespace std::chrono_literals;

// The default schedule starts at 2 s and doubles on each next(): 2, 4, 8 and 16 s. The next
// doubling, 32 s, would pass the 30 s cap, so every later step is 30 s. reset() goes back to the
// first step, not to the last delay given.
TEST(RetrySchedule, DoublesFromTwoSecondsUpToThirtyAndStartsAgainAfterReset) {
  RetrySchedule schedule;
  std::vector<std::chrono::milliseconds> delays;
  // Seven calls reach the cap and show that it holds for three calls in a row.
  for (int i = 0; i < 7; ++i)
    delays.push_back(schedule.next());
  EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 16s, 30s, 30s, 30s}));
  schedule.reset();
  EXPECT_EQ(schedule.next(), 2s);

  // A schedule built with its own first delay doubles from there: 250 ms, then 500 ms. The cap is
  // not reached in these steps.
  RetrySchedule shortened(250ms);  // as a test build starts it
  EXPECT_EQ(shortened.next(), 250ms);
  EXPECT_EQ(shortened.next(), 500ms);
  shortened.reset();
  EXPECT_EQ(shortened.next(), 250ms);
}

// replay_of decides whether a load's request may be sent a second time on a retry. Of the cases
// here, only GET, HEAD and a load with no method at all are Safe.
TEST(Replay, OnlyLoadsThatFetchMayBeMadeAgain) {
  struct Case {
    std::string_view method;
    Replay replay;
  };
  const Case cases[] = {
      {.method = "GET", .replay = Replay::Safe},    {.method = "HEAD", .replay = Replay::Safe},
      {.method = "", .replay = Replay::Safe},  // no HTTP request: the boot page, a local file
      {.method = "POST", .replay = Replay::Unsafe}, {.method = "PUT", .replay = Replay::Unsafe},
      {.method = "get", .replay = Replay::Unsafe},  // methods are case-sensitive: not the GET that we know
  };
  // The trace prints the method with any failure, because every case runs under one test name. The
  // empty method shows as an empty trace line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(replay_of(c.method), c.replay);
  }
}

// One scenario for the crash-loop guard. `deaths` and `loops` are read together by index, so both
// must have the same length.
struct CrashCase {
  std::vector<std::chrono::seconds> deaths;  // since the start
  std::vector<bool> loops;                   // the verdict after each death
};
// Traced against a one-minute window. In the third case, at 61 s the death at 0 s is 61 s old and
// drops out, leaving two deaths, so there is no loop. At 62 s the deaths at 50, 61 and 62 s fit
// within a minute and make the loop. In the last case the loop at 2 s clears the count: 3 and 4 s
// give one and two deaths, and 5 s makes three again.
const CrashCase CRASH_CASES[] = {
    // Three within a minute: the third is a loop.
    {.deaths = {0s, 10s, 20s}, .loops = {false, false, true}},
    // Spread wider than a minute: never a loop.
    {.deaths = {0s, 30s, 60s, 90s, 120s}, .loops = {false, false, false, false, false}},
    // The first death falls out of the window just before the third.
    {.deaths = {0s, 50s, 61s, 62s}, .loops = {false, false, false, true}},
    // After a loop the count starts afresh.
    {.deaths = {0s, 1s, 2s, 3s, 4s, 5s}, .loops = {false, false, true, false, false, true}},
};

// failure_kind reads a code only together with its domain. The same G_IO_ERROR_CANCELLED is
// Interrupted under Io but Other under the Other domain. With the codes shown, Policy, Plugin and
// Download loads all count as Interrupted.
TEST(FailureKind, SortsTheEnginesErrorsIntoFailures) {
  using enum ErrorDomain;
  struct Case {
    LoadError error;
    FailureKind kind;
  };
  const Case cases[] = {
      // Ended on purpose: no failure to reach the studio, so no failure screen and no retry.
      {.error = {.domain = Policy, .code = 102}, .kind = FailureKind::Interrupted},
      {.error = {.domain = Plugin, .code = 0}, .kind = FailureKind::Interrupted},
      {.error = {.domain = Download, .code = 400}, .kind = FailureKind::Interrupted},
      {.error = {.domain = Network, .code = NETWORK_ERROR_CANCELLED}, .kind = FailureKind::Interrupted},
      {.error = {.domain = Io, .code = G_IO_ERROR_CANCELLED}, .kind = FailureKind::Interrupted},
      // The ways of not reaching the studio, each with its own headline.
      {.error = {.domain = Resolver, .code = 0}, .kind = FailureKind::HostNotFound},
      {.error = {.domain = Io, .code = G_IO_ERROR_HOST_NOT_FOUND}, .kind = FailureKind::HostNotFound},
      {.error = {.domain = Io, .code = G_IO_ERROR_CONNECTION_REFUSED}, .kind = FailureKind::Refused},
      {.error = {.domain = Io, .code = G_IO_ERROR_NETWORK_UNREACHABLE}, .kind = FailureKind::Offline},
      {.error = {.domain = Io, .code = G_IO_ERROR_HOST_UNREACHABLE}, .kind = FailureKind::Offline},
      {.error = {.domain = Io, .code = G_IO_ERROR_TIMED_OUT}, .kind = FailureKind::TimedOut},
      {.error = {.domain = Io, .code = G_IO_ERROR_CONNECTION_CLOSED}, .kind = FailureKind::ConnectionLost},
      {.error = {.domain = Io, .code = G_IO_ERROR_NOT_CONNECTED}, .kind = FailureKind::ConnectionLost},
      {.error = {.domain = Tls, .code = 0}, .kind = FailureKind::ConnectionLost},  // the handshake broke off
      {.error = {.domain = Network, .code = NETWORK_ERROR_TRANSPORT}, .kind = FailureKind::ConnectionLost},
      // Anything else is a failure without a reason of its own, never an interruption.
      {.error = {.domain = Network, .code = 399}, .kind = FailureKind::Other},
      {.error = {.domain = Io, .code = G_IO_ERROR_FAILED}, .kind = FailureKind::Other},
      {.error = {.domain = Other, .code = G_IO_ERROR_CANCELLED}, .kind = FailureKind::Other},  // code of no domain
      {.error = {.domain = Other, .code = NETWORK_ERROR_CANCELLED}, .kind = FailureKind::Other},
  };
  for (const auto& c : cases) {
    // The domain is printed as its number, since the enum has no printer here.
    SCOPED_TRACE(testing::Message() << "domain " << static_cast<int>(c.error.domain) << " code " << c.error.code);
    EXPECT_EQ(failure_kind(c.error), c.kind);
  }
}

// A fresh guard for each scenario keeps the deaths of one scenario from counting in the next.
TEST(CrashLoopGuard, ThreeDeathsWithinAMinuteAreALoop) {
  for (const auto& c : CRASH_CASES) {
    CrashLoopGuard guard;
    // Deaths are offsets from a fixed point rather than from the real clock, so each run gives the
    // same verdicts.
    const auto start = Clock::time_point{} + 1000s;
    for (size_t i = 0; i < c.deaths.size(); ++i) {
      SCOPED_TRACE(i);
      // The verdict is compared after every death, not only at the end. A loop reported one death
      // early or late therefore fails at that index.
      EXPECT_EQ(guard.record(start + c.deaths[i]), c.loops[i]);
    }
  }
}

// The start address the recovery falls back to. ROOM is a deeper page of the same studio, so the
// cases can tell "the address on screen" apart from the start address.
const std::string STUDIO = "https://studio.example/my-studio/";
const std::string ROOM = "https://studio.example/my-studio/room/7";
// The local page the failure screen is shown on. When it fails, the engine keeps its own text, and
// tries_with never counts a load of it as a try.
const std::string BOOT = "orvanto://localhost/index.html";
// The same fixed base as the crash-guard test. Failure, death and network events all place their
// times relative to it.
const auto T0 = Clock::time_point{} + 1000s;

using Kind = RecoveryEffect::Kind;
namespace ev = recovery_event;

// Expected-effect builders. Each sets the kind and the one field that kind carries; every other
// field keeps its default value in the expected effect.
RecoveryEffect load(std::string address) {
  return {.kind = Kind::LoadAddress, .text = std::move(address)};
}
RecoveryEffect bar(Bar shown) {
  return {.kind = Kind::ShowBar, .bar = shown};
}
RecoveryEffect retry_in(std::chrono::milliseconds delay) {
  return {.kind = Kind::ScheduleRetry, .delay = delay};
}
RecoveryEffect log(std::string_view text) {
  return {.kind = Kind::Log, .text = std::string(text)};
}
RecoveryEffect fill(std::string text) {
  return {.kind = Kind::FillFailureScreen, .text = std::move(text)};
}
RecoveryEffect watch_load(std::chrono::milliseconds delay) {
  return {.kind = Kind::WatchLoad, .delay = delay};
}
// Effects that carry nothing but their kind.
const RecoveryEffect CANCEL{.kind = Kind::CancelRetry};
const RecoveryEffect STOP_WATCHING_LOAD{.kind = Kind::StopWatchingLoad};
const RecoveryEffect STOP_LOADING{.kind = Kind::StopLoading};
const RecoveryEffect WATCH{.kind = Kind::WatchNetwork};
const RecoveryEffect ENGINE{.kind = Kind::LeaveToEngine};

// Whether the recovery holds the studio for unreachable, seen from outside: once a hang passes, the bar that comes
// back says so. Leaves the recovery as it was.
bool holds_unreachable(Recovery& recovery) {
  // The hang replaces whatever bar was shown with the hung bar. The answer to the page's recovery
  // then shows which bar the recovery falls back to.
  recovery.handle(ev::Responsiveness{.responsive = false});
  auto effects = recovery.handle(ev::Responsiveness{.responsive = true});
  // Only the last effect is checked, since other effects may come before it. An empty answer, or
  // Bar::Hidden as after a committed studio page, means false.
  return !effects.empty() && effects.back() == bar(Bar::Unreachable);
}

// The defaults describe a failure of the start address at T0 with no engine detail, which is what
// automatic() expects by default.
ev::Failed failed(FailureKind kind, std::string address = STUDIO, Clock::time_point at = T0) {
  return {.kind = kind, .detail = "", .address = std::move(address), .at = at};
}
// requested=true stands for a process the shell ended itself; the cases expect it to bring no
// effects. The time feeds the crash-loop window.
ev::ProcessDied died(std::chrono::seconds after, bool requested = false) {
  return {.reason = std::string(texts::PROCESS_CRASHED), .requested = requested, .at = T0 + after};
}
// With available=false the network went away, and the cases expect a waiting try to be left alone.
ev::NetworkChanged network(std::chrono::milliseconds after, bool available = true) {
  return {.available = available, .at = T0 + after};
}
// Builds the expected text with failure_log itself, in the mode for failures the recovery retries
// on its own. manual is for failures that wait for the user, such as certificate failures and
// crash loops.
std::string automatic(FailureKind kind, const std::string& address = STUDIO) {
  return failure_log(kind, "", address, RetryMode::Automatic);
}
std::string manual(FailureKind kind, std::string_view detail = "", const std::string& address = STUDIO) {
  return failure_log(kind, detail, address, RetryMode::Manual);
}

// The failure text of a studio load that had no response within the default bound.
std::string no_response(const std::string& address = STUDIO) {
  // The detail names the bound in whole seconds: 45 with the default bound. The test with a 2500
  // ms bound expects 3.
  return failure_log(FailureKind::TimedOut, "Нет ответа за 45 с.", address, RetryMode::Automatic);
}

// One step of the state machine. `name` labels failures, and only the effects of `event` are
// compared; the answers to `before` are dropped.
struct EventCase {
  std::string_view name;
  std::vector<RecoveryEvent> before;  // brings the window into the state under test
  RecoveryEvent event;
  RecoveryEffects effects;  // what `event` then answers
};

// ON_SCREEN commits ROOM, so the studio page on screen is the deeper one, and reloads and restarts
// are expected to load ROOM, not STUDIO.
const ev::Committed ON_SCREEN{.address = ROOM};
const ev::Committed BOOT_PAGE{.address = BOOT};
// An ordinary reload of a live page: the cache is used and the page answers.
const ev::ReloadKey RELOAD{.cache = ReloadCache::Use, .responsive = true};
const ev::Started STARTED{.address = STUDIO};
// loading=true means the engine still runs the load when the timer fires. The case with false
// expects no effects.
const ev::LoadTimerFired TIMED_OUT{.loading = true, .at = T0};
// A form of the studio page sent to FORM (a POST): its answer is a document that a GET does not give.
const std::string FORM = "https://studio.example/my-studio/saved";
// Allowing a POST marks the next load of FORM as one that must not be replayed. The cases expect a
// retry to load ROOM, fetched before the form, instead.
const ev::NavigationAllowed SEND_FORM{.address = FORM, .method = "POST"};
// When a form's load starts, the engine still names the document that sent it.
const ev::Started FORM_STARTED{.address = ROOM};

// Effect order is part of each expectation, since the lists are compared whole. In the cases
// shown, a studio failure first stops a running load timer, then logs. It then either loads BOOT
// or fills the boot page already on screen, and shows the unreachable bar. It starts watching the
// network only on the first failure, and it schedules a retry only in automatic mode. Compare the
// first Refused case (load, WATCH, 2 s) with the later TimedOut one (fill, no WATCH, 4 s) and the
// certificate case (no retry).
const EventCase EVENT_CASES[] = {
    // Failures.
    {.name = "the first failure loads the failure screen, shows the bar, watches the network, retries in 2 s",
     .before = {},
     .event = failed(FailureKind::Refused),
     .effects = {log(automatic(FailureKind::Refused)), load(BOOT), bar(Bar::Unreachable), WATCH, retry_in(2s)}},
    {.name = "the boot page on screen gets the text, and the next try waits longer",
     .before = {failed(FailureKind::Refused), BOOT_PAGE, ev::Finished{}, ev::RetryTimerFired{}},
     .event = failed(FailureKind::TimedOut),
     .effects = {log(automatic(FailureKind::TimedOut)), fill(automatic(FailureKind::TimedOut)), bar(Bar::Unreachable),
                 retry_in(4s)}},
    {.name = "the boot page that finishes while a failure is wanted shows it",
     .before = {failed(FailureKind::Offline), BOOT_PAGE},
     .event = ev::Finished{},
     .effects = {fill(automatic(FailureKind::Offline))}},
    {.name = "a boot page without a failure to show is left alone",
     .before = {BOOT_PAGE},
     .event = ev::Finished{},
     .effects = {}},
    {.name = "a certificate failure waits for the user",
     .before = {},
     .event = ev::Failed{.kind = FailureKind::Certificate, .detail = "bad", .address = STUDIO, .at = T0},
     .effects = {log(manual(FailureKind::Certificate, "bad")), load(BOOT), bar(Bar::Unreachable), WATCH}},
    {.name = "a load ended on purpose is no failure",
     .before = {ON_SCREEN},
     .event = failed(FailureKind::Interrupted),
     .effects = {ENGINE}},
    {.name = "the boot page failing keeps the engine's own text",
     .before = {},
     .event = failed(FailureKind::Other, BOOT),
     .effects = {ENGINE}},
    {.name = "a non-web address failing is no studio address to retry",
     .before = {ON_SCREEN},
     .event = failed(FailureKind::Other, "mailto:someone@example.org"),
     .effects = {ENGINE}},
    {.name = "the retry timer loads the address that failed",
     .before = {failed(FailureKind::Refused, ROOM)},
     .event = ev::RetryTimerFired{},
     .effects = {load(ROOM)}},
    {.name = "a studio page that commits ends the failure: timer and bar go",
     .before = {failed(FailureKind::Refused)},
     .event = ev::Committed{.address = STUDIO},
     .effects = {CANCEL, bar(Bar::Hidden)}},

    // A load that sent a form is never made again: the studio comes back from where it was fetched.
    {.name = "a failed form's retry loads the studio page fetched before it",
     .before = {ON_SCREEN, SEND_FORM, FORM_STARTED, failed(FailureKind::Refused, FORM)},
     .event = ev::RetryTimerFired{},
     .effects = {load(ROOM)}},
    {.name = "with nothing fetched before the form, the retry loads the start address",
     .before = {SEND_FORM, FORM_STARTED, failed(FailureKind::ConnectionLost, FORM)},
     .event = ev::RetryTimerFired{},
     .effects = {load(STUDIO)}},
    {.name = "the failure screen still names the form's address",
     .before = {ON_SCREEN, SEND_FORM, FORM_STARTED},
     .event = failed(FailureKind::Refused, FORM),
     .effects = {STOP_WATCHING_LOAD, log(automatic(FailureKind::Refused, FORM)), load(BOOT), bar(Bar::Unreachable),
                 WATCH, retry_in(2s)}},
    {.name = "a form without an answer in time is not sent again either",
     .before = {ON_SCREEN, SEND_FORM, ev::Started{.address = FORM}, TIMED_OUT},
     .event = ev::RetryTimerFired{},
     .effects = {load(ROOM)}},
    {.name = "while a form's failure is on screen, the reload key brings back the page fetched before",
     .before = {ON_SCREEN, SEND_FORM, FORM_STARTED, failed(FailureKind::Refused, FORM)},
     .event = RELOAD,
     .effects = {CANCEL, load(ROOM)}},
    {.name = "the form's answer on screen: a dead process brings back the page fetched before",
     .before = {ON_SCREEN, SEND_FORM, FORM_STARTED, ev::Committed{.address = FORM}},
     .event = died(0s),
     .effects = {log(texts::PROCESS_CRASHED), log(texts::LOG_RELOADING), load(ROOM)}},
    {.name = "a form redirected to a page that is fetched (303) leaves that page to bring back",
     .before = {SEND_FORM, FORM_STARTED, ev::NavigationAllowed{.address = ROOM, .method = "GET"},
                ev::Started{.address = ROOM}, ev::Committed{.address = ROOM}},
     .event = died(0s),
     .effects = {log(texts::PROCESS_CRASHED), log(texts::LOG_RELOADING), load(ROOM)}},
    {.name = "a frame's form to another address leaves the main frame's load as it is",
     .before = {ev::NavigationAllowed{.address = "https://studio.example/widget/send", .method = "POST"},
                ev::Started{.address = ROOM}, failed(FailureKind::Refused, ROOM)},
     .event = ev::RetryTimerFired{},
     .effects = {load(ROOM)}},
    {.name = "a fetch of the form's address after it was allowed once is a fetch",
     .before = {SEND_FORM, FORM_STARTED, ev::Committed{.address = FORM},
                ev::NavigationAllowed{.address = FORM, .method = "GET"}, ev::Started{.address = FORM},
                failed(FailureKind::Refused, FORM)},
     .event = ev::RetryTimerFired{},
     .effects = {load(FORM)}},

    // Loads that never answer.
    {.name = "a studio load is timed", .before = {}, .event = STARTED, .effects = {watch_load(Recovery::LOAD_BOUND)}},
    {.name = "a redirection starts the time again",
     .before = {STARTED},
     .event = ev::Started{.address = ROOM},
     .effects = {watch_load(Recovery::LOAD_BOUND)}},
    {.name = "a response ends the timing",
     .before = {STARTED},
     .event = ev::Committed{.address = STUDIO},
     .effects = {STOP_WATCHING_LOAD}},
    {.name = "the local boot page replacing a studio load is not timed",
     .before = {STARTED},
     .event = ev::Started{.address = BOOT},
     .effects = {STOP_WATCHING_LOAD}},
    {.name = "a failed studio load ends the timing before the failure screen",
     .before = {STARTED},
     .event = failed(FailureKind::Refused),
     .effects = {STOP_WATCHING_LOAD, log(automatic(FailureKind::Refused)), load(BOOT), bar(Bar::Unreachable), WATCH,
                 retry_in(2s)}},
    {.name = "the first load without a response is ended and shows the failure screen, with a retry in 2 s",
     .before = {STARTED},
     .event = TIMED_OUT,
     .effects = {STOP_LOADING, log(no_response()), load(BOOT), bar(Bar::Unreachable), WATCH, retry_in(2s)}},
    {.name = "a retry without a response keeps the backoff going",
     .before = {failed(FailureKind::Refused, ROOM), BOOT_PAGE, ev::Finished{}, ev::RetryTimerFired{},
                ev::Started{.address = ROOM}},
     .event = TIMED_OUT,
     .effects = {STOP_LOADING, log(no_response(ROOM)), fill(no_response(ROOM)), bar(Bar::Unreachable), retry_in(4s)}},
    {.name = "a load that the engine no longer runs (it became a download) is no time-out",
     .before = {STARTED},
     .event = ev::LoadTimerFired{.loading = false, .at = T0},
     .effects = {}},
    {.name = "a timer that runs out after the response does nothing",
     .before = {STARTED, ev::Committed{.address = STUDIO}},
     .event = TIMED_OUT,
     .effects = {}},

    // The page's process.
    {.name = "a dead process reloads the studio address on screen",
     .before = {ON_SCREEN},
     .event = died(0s),
     .effects = {log(texts::PROCESS_CRASHED), log(texts::LOG_RELOADING), load(ROOM)}},
    {.name = "the third death within a minute is a crash loop that waits for the user",
     .before = {ON_SCREEN, died(0s), died(5s)},
     .event = died(10s),
     .effects = {log(texts::PROCESS_CRASHED), log(manual(FailureKind::CrashLoop, texts::PROCESS_CRASHED, ROOM)),
                 load(BOOT), bar(Bar::Unreachable), WATCH}},
    {.name = "a process that the shell ended itself is no death",
     .before = {ON_SCREEN},
     .event = died(0s, true),
     .effects = {}},
    {.name = "a hung page gets the hung bar",
     .before = {ON_SCREEN},
     .event = ev::Responsiveness{.responsive = false},
     .effects = {log(texts::LOG_UNRESPONSIVE), bar(Bar::Hung)}},
    {.name = "a page that answers again loses the hung bar",
     .before = {ON_SCREEN, ev::Responsiveness{.responsive = false}},
     .event = ev::Responsiveness{.responsive = true},
     .effects = {bar(Bar::Hidden)}},
    {.name = "while failing, the unreachable bar comes back after a hang",
     .before = {failed(FailureKind::Refused), ev::Responsiveness{.responsive = false}},
     .event = ev::Responsiveness{.responsive = true},
     .effects = {bar(Bar::Unreachable)}},

    // A script dialog waits for the user: the page is not hung.
    {.name = "while a dialog waits, a page that the engine finds slow gets no hung bar",
     .before = {ON_SCREEN, ev::DialogOpened{}},
     .event = ev::Responsiveness{.responsive = false},
     .effects = {}},
    {.name = "a dialog that comes up takes away a hung bar of a moment ago",
     .before = {ON_SCREEN, ev::Responsiveness{.responsive = false}},
     .event = ev::DialogOpened{},
     .effects = {bar(Bar::Hidden)}},
    {.name = "while failing, a dialog that comes up puts the unreachable bar back",
     .before = {failed(FailureKind::Refused), ev::Responsiveness{.responsive = false}},
     .event = ev::DialogOpened{},
     .effects = {bar(Bar::Unreachable)}},
    {.name = "while a dialog waits, the reload key neither reloads nor ends the process",
     .before = {ON_SCREEN, ev::DialogOpened{}, ev::Responsiveness{.responsive = false}},
     .event = ev::ReloadKey{.cache = ReloadCache::Use, .responsive = false},
     .effects = {}},
    {.name = "while a dialog waits, a responsive page is not reloaded either",
     .before = {ON_SCREEN, ev::DialogOpened{}},
     .event = RELOAD,
     .effects = {}},
    {.name = "while a dialog waits, a hung bar's button ends nothing",
     .before = {ON_SCREEN, ev::Responsiveness{.responsive = false}, ev::DialogOpened{},
                ev::Responsiveness{.responsive = false}},
     .event = ev::BarButton{.responsive = false},
     .effects = {}},
    {.name = "a page that still does not answer once its dialog closed is hung",
     .before = {ON_SCREEN, ev::DialogOpened{}, ev::Responsiveness{.responsive = false}},
     .event = ev::DialogClosed{.responsive = false},
     .effects = {log(texts::LOG_UNRESPONSIVE), bar(Bar::Hung)}},
    {.name = "a page that answers once its dialog closed is fine",
     .before = {ON_SCREEN, ev::DialogOpened{}},
     .event = ev::DialogClosed{.responsive = true},
     .effects = {}},
    {.name = "after the dialog closed, a hung page is ended by the reload key again",
     .before = {ON_SCREEN, ev::DialogOpened{}, ev::DialogClosed{.responsive = true},
                ev::Responsiveness{.responsive = false}},
     .event = ev::ReloadKey{.cache = ReloadCache::Use, .responsive = false},
     .effects = {{.kind = Kind::EndProcess}, bar(Bar::Hidden), load(ROOM)}},
    {.name = "a dialog's process that died takes the dialog with it: the next hang gets the bar",
     .before = {ON_SCREEN, ev::DialogOpened{}, died(0s), ON_SCREEN},
     .event = ev::Responsiveness{.responsive = false},
     .effects = {log(texts::LOG_UNRESPONSIVE), bar(Bar::Hung)}},

    // The reload keys and the bar's button.
    {.name = "the reload key reloads the studio page on screen",
     .before = {ON_SCREEN},
     .event = RELOAD,
     .effects = {{.kind = Kind::Reload}}},
    {.name = "Ctrl+Shift+R bypasses the cache",
     .before = {ON_SCREEN},
     .event = ev::ReloadKey{.cache = ReloadCache::Bypass, .responsive = true},
     .effects = {{.kind = Kind::ReloadBypassingCache}}},
    {.name = "while failing, the reload key retries the failed address now",
     .before = {failed(FailureKind::Refused, ROOM)},
     .event = RELOAD,
     .effects = {CANCEL, load(ROOM)}},
    {.name = "a hung page's process is ended and the studio address loaded afresh",
     .before = {ON_SCREEN, ev::Responsiveness{.responsive = false}},
     .event = ev::ReloadKey{.cache = ReloadCache::Use, .responsive = false},
     .effects = {{.kind = Kind::EndProcess}, bar(Bar::Hidden), load(ROOM)}},
    {.name = "an engine's page of a non-web address is never reloaded: the studio comes back",
     .before = {ON_SCREEN, ev::Committed{.address = "mailto:someone@example.org"}},
     .event = RELOAD,
     .effects = {load(STUDIO)}},
    {.name = "about:blank on screen: the reload key brings back the studio address that failed last",
     .before = {failed(FailureKind::Refused, ROOM), ev::Committed{.address = STUDIO},
                ev::Committed{.address = "about:blank"}},
     .event = RELOAD,
     .effects = {load(ROOM)}},
    {.name = "the hung bar's button reloads like the key",
     .before = {ON_SCREEN, ev::Responsiveness{.responsive = false}},
     .event = ev::BarButton{.responsive = false},
     .effects = {{.kind = Kind::EndProcess}, bar(Bar::Hidden), load(ROOM)}},
    {.name = "the unreachable bar's button retries now",
     .before = {failed(FailureKind::HostNotFound)},
     .event = ev::BarButton{.responsive = true},
     .effects = {CANCEL, load(STUDIO)}},

    // The way home.
    {.name = "home from a studio page loads the start page",
     .before = {ON_SCREEN},
     .event = ev::HomeRequested{.responsive = true},
     .effects = {load(STUDIO)}},
    {.name = "home from the failure screen of a deeper address loads the start page, not the failed one",
     .before = {failed(FailureKind::Refused, ROOM)},
     .event = ev::HomeRequested{.responsive = true},
     .effects = {CANCEL, load(STUDIO)}},
    {.name = "after home, a retry loads the start page too",
     .before = {failed(FailureKind::Refused, ROOM), ev::HomeRequested{.responsive = true}},
     .event = ev::BarButton{.responsive = true},
     .effects = {load(STUDIO)}},
    {.name = "a hung page's process is ended on the way home",
     .before = {ON_SCREEN, ev::Responsiveness{.responsive = false}},
     .event = ev::HomeRequested{.responsive = false},
     .effects = {{.kind = Kind::EndProcess}, bar(Bar::Hidden), load(STUDIO)}},
    {.name = "while a dialog waits, home waits for its answer",
     .before = {ON_SCREEN, ev::DialogOpened{}},
     .event = ev::HomeRequested{.responsive = true},
     .effects = {}},

    // Network changes.
    {.name = "a network change brings a waiting try forward, after the network settles",
     .before = {failed(FailureKind::Refused)},
     .event = network(300ms),
     .effects = {retry_in(Recovery::NETWORK_SETTLE)}},
    {.name = "never later than the step's own try",
     .before = {failed(FailureKind::Refused)},
     .event = network(1500ms),
     .effects = {}},
    {.name = "changes in a burst keep pushing the try on, up to the step's own time",
     .before = {failed(FailureKind::Offline), network(100ms)},
     .event = network(600ms),
     .effects = {retry_in(1000ms)}},
    {.name = "nothing failed: a network change does nothing",
     .before = {ON_SCREEN},
     .event = network(0ms),
     .effects = {}},
    {.name = "a network that went away is no chance",
     .before = {failed(FailureKind::Offline)},
     .event = network(100ms, false),
     .effects = {}},
    {.name = "a certificate stays wrong on any network",
     .before = {failed(FailureKind::Certificate)},
     .event = network(100ms),
     .effects = {}},
    {.name = "a crash loop waits for the user whatever the network does",
     .before = {ON_SCREEN, died(0s), died(1s), died(2s)},
     .event = network(3000ms),
     .effects = {}},
    {.name = "while a try is under way, changes are coalesced into it",
     .before = {failed(FailureKind::Refused), ev::RetryTimerFired{}},
     .event = network(2100ms),
     .effects = {}},
};

// Each case runs on its own Recovery, so no state passes from one case to the next.
TEST(Recovery, AnswersEachEventWithItsEffects) {
  for (const auto& c : EVENT_CASES) {
    SCOPED_TRACE(c.name);
    Recovery recovery(STUDIO, BOOT);
    // The answers to the `before` events are discarded; those events only set up the state.
    for (const auto& event : c.before)
      recovery.handle(event);
    // The lists are compared whole and in order: a missing, extra or reordered effect fails the
    // case.
    EXPECT_EQ(recovery.handle(c.event), c.effects);
  }
}

// The bound passed to the constructor replaces LOAD_BOUND, both for the load timer and in the
// failure text.
TEST(Recovery, TimesLoadsWithTheBoundItWasGivenAndNamesItOnTheFailureScreen) {
  Recovery recovery(STUDIO, BOOT, 2500ms);
  EXPECT_EQ(recovery.handle(STARTED), RecoveryEffects{watch_load(2500ms)});
  auto effects = recovery.handle(TIMED_OUT);
  // ASSERT stops the test before effects[1] is read from a list that is too short.
  ASSERT_GE(effects.size(), 2u);
  // effects[0] is STOP_LOADING, as in the default-bound case, so the log comes second. The bound
  // is named in whole seconds, with 2.5 s becoming 3.
  EXPECT_EQ(effects[1], log(failure_log(FailureKind::TimedOut, "Нет ответа за 3 с.", STUDIO, RetryMode::Automatic)));
  // The log begins with the TimedOut headline, so the detail about the bound follows it.
  EXPECT_TRUE(effects[1].text.starts_with(texts::TIMED_OUT)) << effects[1].text;
  // After a time-out the recovery keeps the unreachable state, just as after a failure the engine
  // reports.
  EXPECT_TRUE(holds_unreachable(recovery));
}

// The fourth constructor argument sets the first retry delay, and the doubling works from it.
TEST(Recovery, TriesFirstAfterTheDelayItWasGiven) {
  Recovery recovery(STUDIO, BOOT, Recovery::LOAD_BOUND, 250ms);
  // In automatic mode, the retry delay is the last effect of a first failure.
  EXPECT_EQ(recovery.handle(failed(FailureKind::Refused)).back(), retry_in(250ms));
  // Fires the scheduled try, so the next failure counts as that try failing: 250 ms doubles to 500
  // ms.
  recovery.handle(ev::RetryTimerFired{});
  EXPECT_EQ(recovery.handle(failed(FailureKind::Refused)).back(), retry_in(500ms));
}

// failure_log puts the kind's headline first. It then carries the engine detail, the address after
// the ADDRESS label, and the text for how the retry goes on.
TEST(Recovery, FailureTextSaysWhatWhereAndHowItGoesOn) {
  auto refused = failure_log(FailureKind::Refused, "Connection refused", STUDIO, RetryMode::Automatic);
  EXPECT_TRUE(refused.starts_with(texts::REFUSED)) << refused;
  EXPECT_NE(refused.find("Connection refused"), std::string::npos);
  EXPECT_NE(refused.find(std::string(texts::ADDRESS) + STUDIO), std::string::npos);
  EXPECT_NE(refused.find(texts::AUTOMATIC_RETRY), std::string::npos);

  // certificate_problems turns GLib TLS certificate flags into text naming each problem set. Two
  // flags give two names, and no flag at all gives CERT_OTHER. The address is empty here.
  auto certificate = failure_log(FailureKind::Certificate,
                                 certificate_problems(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED), "",
                                 RetryMode::Manual);
  EXPECT_NE(certificate.find(texts::CERT_UNKNOWN_CA), std::string::npos) << certificate;
  EXPECT_NE(certificate.find(texts::CERT_EXPIRED), std::string::npos) << certificate;
  EXPECT_NE(certificate.find(texts::MANUAL_RETRY), std::string::npos) << certificate;
  EXPECT_EQ(certificate_problems(0), texts::CERT_OTHER);
}

TEST(Recovery, BackoffGrowsUntilAStudioPageCommitsAndAfterTheUsersRetry) {
  Recovery recovery(STUDIO, BOOT);
  // Plays one try: fires the retry timer, fails with `kind`, and returns the delay of the retry
  // that this failure schedules. -1 ms marks a failure that scheduled no retry, a value no real
  // delay can equal.
  auto delay_after = [&](FailureKind kind) {
    recovery.handle(ev::RetryTimerFired{});
    for (const auto& effect : recovery.handle(failed(kind)))
      if (effect.kind == Kind::ScheduleRetry) return effect.delay;
    return std::chrono::milliseconds{-1};
  };
  // The kind does not change the backoff: Refused, Offline and TimedOut share one sequence, 2, 4
  // and 8 s.
  EXPECT_EQ(delay_after(FailureKind::Refused), 2s);
  EXPECT_EQ(delay_after(FailureKind::Offline), 4s);
  EXPECT_EQ(delay_after(FailureKind::TimedOut), 8s);
  EXPECT_TRUE(holds_unreachable(recovery));
  // A committed studio page ends the failure. The recovery no longer holds the studio for
  // unreachable, and the next failure starts again at 2 s.
  recovery.handle(ev::Committed{.address = STUDIO});
  EXPECT_FALSE(holds_unreachable(recovery));
  EXPECT_EQ(delay_after(FailureKind::HostNotFound), 2s);
  EXPECT_EQ(delay_after(FailureKind::HostNotFound), 4s);
  // The user's retry from the bar resets the backoff too, so 4 s is followed by 2 s, not 8 s.
  recovery.handle(ev::BarButton{.responsive = true});
  EXPECT_EQ(delay_after(FailureKind::HostNotFound), 2s);
}

TEST(Recovery, TheUsersRetryForgetsTheDeathsBeforeIt) {
  Recovery recovery(STUDIO, BOOT);
  recovery.handle(ON_SCREEN);
  for (auto after : {0s, 1s, 2s})
    recovery.handle(died(after));
  // Deaths at 0, 1 and 2 s are three within a minute, so the recovery shows the crash-loop failure
  // and waits for the user.
  ASSERT_TRUE(holds_unreachable(recovery));
  // The reload key on the failure screen is the user's retry.
  recovery.handle(RELOAD);
  recovery.handle(ON_SCREEN);
  // After that retry and a fresh commit, each later death only brings back the room page and does
  // not hold the failure screen.
  EXPECT_EQ(recovery.handle(died(3s)).back(), load(ROOM));
  EXPECT_EQ(recovery.handle(died(4s)).back(), load(ROOM));
}

// Drives the recovery through time as the backend would, with one retry timer, a studio that refuses every
// connection at once, and a network monitor that reports `changes`. Returns when each try started.
std::vector<std::chrono::milliseconds> tries_with(const std::vector<std::chrono::milliseconds>& changes,
                                                  std::chrono::milliseconds until) {
  // A fresh recovery for each run. `timer` holds the one pending retry time, in simulated
  // milliseconds since the start, and is empty when no retry is scheduled.
  Recovery recovery(STUDIO, BOOT);
  std::optional<std::chrono::milliseconds> timer;
  std::vector<std::chrono::milliseconds> tries;
  // Carries out effects as the backend would, as far as this simulation needs. ScheduleRetry
  // replaces the pending time rather than adding a second timer, and CancelRetry clears it. Each
  // load of an address other than BOOT counts as a try that fails at once, and its failure is
  // returned as a follow-up event at the same time.
  auto apply = [&](const RecoveryEffects& effects, std::chrono::milliseconds now) {
    std::vector<RecoveryEvent> follow;
    for (const auto& effect : effects) {
      if (effect.kind == Kind::ScheduleRetry) timer = now + effect.delay;
      if (effect.kind == Kind::CancelRetry) timer.reset();
      if (effect.kind == Kind::LoadAddress && effect.text != BOOT) {
        tries.push_back(now);
        follow.push_back(failed(FailureKind::Refused, effect.text, T0 + now));
      }
    }
    return follow;
  };
  // Handles an event and every follow-up it causes within the same millisecond. `pending` works as
  // a stack, with the newest follow-up handled first, until none is left.
  auto run = [&](RecoveryEvent event, std::chrono::milliseconds now) {
    std::vector<RecoveryEvent> pending{std::move(event)};
    while (!pending.empty()) {
      auto next = apply(recovery.handle(pending.back()), now);
      pending.pop_back();
      pending.insert(pending.end(), next.begin(), next.end());
    }
  };
  // The first failure is fed in directly, so it is not recorded as a try; the first recorded try
  // is the one the 2 s retry makes.
  run(failed(FailureKind::Refused), 0ms);  // the start's own load
  size_t change = 0;
  // Steps one millisecond at a time, up to and including `until`. A due timer fires before a
  // change in the same millisecond.
  for (std::chrono::milliseconds now{0}; now <= until; now += 1ms) {
    if (timer && *timer <= now) {
      timer.reset();
      run(ev::RetryTimerFired{}, now);
    }
    // Changes must be ascending whole milliseconds within range, since each one is taken only when
    // `now` equals it exactly.
    if (change < changes.size() && changes[change] == now) run(network(changes[change++]), now);
  }
  return tries;
}

TEST(Recovery, FlappingRoutesMakeAtMostOneTryPerBackoffStep) {
  // Twenty changes in 4.5 s: the backoff's own try at 2 s, and one more once the network has settled.
  std::vector<std::chrono::milliseconds> flaps;
  for (int i = 0; i < 20; ++i)
    flaps.push_back(std::chrono::milliseconds{100 + i * 225});
  EXPECT_EQ(tries_with(flaps, 6000ms), (std::vector<std::chrono::milliseconds>{2000ms, 5375ms}));

  // Without changes the tries keep to the backoff alone.
  EXPECT_EQ(tries_with({}, 15000ms), (std::vector<std::chrono::milliseconds>{2000ms, 6000ms, 14000ms}));

  // One change while waiting long: a try once the network has settled; the backoff goes on from there (16 s
  // next), it does not start again.
  EXPECT_EQ(tries_with({10000ms}, 28000ms), (std::vector<std::chrono::milliseconds>{2000ms, 6000ms, 11000ms, 27000ms}));
}

}  // namespace
}  // namespace orvanto::shell
