/*
 * Checks the recovery rules for the studio page: a retry delay that doubles up to a cap, a guard
 * that calls repeated process deaths a loop, and StudioRecovery. StudioRecovery turns load
 * failures, network changes, process deaths and user actions into a RecoveryStep. Each step says
 * whether to show the failure, reload the studio or do nothing, and carries an optional automatic
 * retry delay and a log text. Load failures of every kind draw on one backoff, so their delays
 * grow together. A successful load or a regained network starts the backoff afresh.
 */
#include "platform/recovery.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/texts.h"

namespace orvanto::platform {
namespace {

using namespace std::chrono_literals;
using Action = RecoveryStep::Action;

// Seven draws give 2, 4, 8 and 16, then 32 is held to 30 and stays there; reset returns to the
// first delay.
TEST(RetrySchedule, DoublesFromTwoSecondsUpToThirtyAndStartsAgainAfterReset) {
  RetrySchedule schedule;
  std::vector<std::chrono::milliseconds> delays;
  for (int i = 0; i < 7; ++i)
    delays.push_back(schedule.next());
  EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 16s, 30s, 30s, 30s}));
  schedule.reset();
  EXPECT_EQ(schedule.next(), 2s);
}

// Deaths are offsets from the start, and loops holds the verdict record should return after each
// one.
struct CrashCase {
  std::vector<std::chrono::seconds> deaths;  // since the start
  std::vector<bool> loops;                   // the verdict after each death
};
// The cases show that a gap of exactly sixty seconds lies outside the window: deaths at 0, 30 and
// 60 s are no loop. In the third case, at 61 s only 50 and 61 remain, which is two deaths; at 62
// s, 50, 61 and 62 make three.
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

TEST(CrashLoopGuard, ThreeDeathsWithinAMinuteAreALoop) {
  for (const auto& c : CRASH_CASES) {
    CrashLoopGuard guard;
    // Deaths are placed 1000 s after the epoch, so the earliest one sits well clear of the clock's
    // zero.
    const auto start = Clock::time_point{} + 1000s;
    for (size_t i = 0; i < c.deaths.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(guard.record(start + c.deaths[i]), c.loops[i]);
    }
  }
}

// Refused, Offline and TimedOut failures draw 2, 4 and 8 s from one schedule, so a change in the
// kind of failure does not restart the backoff.
TEST(StudioRecovery, UnreachableStudioRetriesWithBackoffUntilItLoads) {
  StudioRecovery recovery;
  auto first = recovery.load_failed(FailureKind::Refused, "Connection refused", "https://studio/my-studio/");
  EXPECT_EQ(first.action, Action::ShowFailure);
  EXPECT_EQ(first.retry_in, 2s);
  // The log opens with the text for the failure kind and also holds the raw detail, the address
  // and the automatic-retry notice.
  EXPECT_TRUE(first.log.starts_with(texts::REFUSED)) << first.log;
  EXPECT_NE(first.log.find("Connection refused"), std::string::npos);
  EXPECT_NE(first.log.find("https://studio/my-studio/"), std::string::npos);
  EXPECT_NE(first.log.find(texts::AUTOMATIC_RETRY), std::string::npos);
  EXPECT_EQ(recovery.load_failed(FailureKind::Offline, "", "").retry_in, 4s);
  EXPECT_EQ(recovery.load_failed(FailureKind::TimedOut, "", "").retry_in, 8s);
  EXPECT_TRUE(recovery.failing());

  // Success: the next failure starts from the shortest delay again.
  recovery.studio_loaded();
  EXPECT_FALSE(recovery.failing());
  EXPECT_EQ(recovery.load_failed(FailureKind::HostNotFound, "", "").retry_in, 2s);
}

// network_changed asks for a reload only when a failure is pending and the network is there;
// either condition alone gives Nothing.
TEST(StudioRecovery, NetworkChangeRetriesAtOnceOnlyWhileFailing) {
  StudioRecovery recovery;
  EXPECT_EQ(recovery.network_changed(true).action, Action::Nothing);  // nothing failed
  recovery.load_failed(FailureKind::Offline, "", "");
  recovery.load_failed(FailureKind::Offline, "", "");
  EXPECT_EQ(recovery.network_changed(false).action, Action::Nothing);  // still no network
  EXPECT_EQ(recovery.network_changed(true).action, Action::LoadStudio);
  EXPECT_EQ(recovery.load_failed(FailureKind::Offline, "", "").retry_in, 2s);  // a new network, a fresh backoff
}

TEST(StudioRecovery, CertificateFailureWaitsForTheUser) {
  StudioRecovery recovery;
  // certificate_problems turns TLS certificate flag bits into one text per problem; with no bits
  // set it gives the catch-all text.
  auto step = recovery.load_failed(FailureKind::Certificate,
                                   certificate_problems(G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED), "");
  EXPECT_EQ(step.action, Action::ShowFailure);
  // A certificate failure gets no automatic retry; its log tells the user to retry by hand.
  EXPECT_EQ(step.retry_in, std::nullopt);
  EXPECT_NE(step.log.find(texts::CERT_UNKNOWN_CA), std::string::npos) << step.log;
  EXPECT_NE(step.log.find(texts::CERT_EXPIRED), std::string::npos) << step.log;
  EXPECT_NE(step.log.find(texts::MANUAL_RETRY), std::string::npos) << step.log;
  EXPECT_EQ(certificate_problems(0), texts::CERT_OTHER);
}

// Deaths at 0, 5 and 10 s fall within one minute, so the first two reload the studio and the third
// is a crash loop.
TEST(StudioRecovery, DeadProcessReloadsUntilItLoops) {
  StudioRecovery recovery;
  const auto start = Clock::time_point{} + 1000s;
  EXPECT_EQ(recovery.process_died(texts::PROCESS_CRASHED, "", start).action, Action::LoadStudio);
  EXPECT_EQ(recovery.process_died(texts::PROCESS_CRASHED, "", start + 5s).action, Action::LoadStudio);
  auto loop = recovery.process_died(texts::PROCESS_OUT_OF_MEMORY, "https://studio/", start + 10s);
  EXPECT_EQ(loop.action, Action::ShowFailure);
  EXPECT_EQ(loop.retry_in, std::nullopt);
  // The loop's log opens with the crash-loop text and keeps the reason of the death that completed
  // it.
  EXPECT_TRUE(loop.log.starts_with(texts::CRASH_LOOP)) << loop.log;
  EXPECT_NE(loop.log.find(texts::PROCESS_OUT_OF_MEMORY), std::string::npos) << loop.log;

  // The user's retry forgets the deaths before it.
  recovery.retry_requested();
  EXPECT_EQ(recovery.process_died(texts::PROCESS_CRASHED, "", start + 11s).action, Action::LoadStudio);
  EXPECT_EQ(recovery.process_died(texts::PROCESS_CRASHED, "", start + 12s).action, Action::LoadStudio);
}

}  // namespace
}  // namespace orvanto::platform
