/*
 * Turns load failures, deaths of the page's process and network changes into RecoveryStep answers
 * for one window. load_failed sets m_failing and builds the screen text with failure_log. Every
 * kind but Certificate also gets the next delay from RetrySchedule, which doubles with each
 * failure up to LONGEST. process_died feeds each death to CrashLoopGuard and asks for a reload
 * until DEATHS deaths fall within WINDOW. network_changed reloads only while failing and a network
 * is present. studio_loaded and retry_requested reset the counters that later failures start from.
 */
#include "platform/recovery.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/texts.h"

namespace orvanto::platform {

namespace {

// The return after the switch covers a value outside the enumerators, such as one cast from an
// integer.
std::string_view headline(FailureKind kind) {
  switch (kind) {
    case FailureKind::Offline:
      return texts::OFFLINE;
    case FailureKind::HostNotFound:
      return texts::HOST_NOT_FOUND;
    case FailureKind::Refused:
      return texts::REFUSED;
    case FailureKind::ConnectionLost:
      return texts::CONNECTION_LOST;
    case FailureKind::TimedOut:
      return texts::TIMED_OUT;
    case FailureKind::Certificate:
      return texts::CERTIFICATE;
    case FailureKind::CrashLoop:
      return texts::CRASH_LOOP;
    case FailureKind::Other:
      return texts::LOAD_FAILED;
  }
  return texts::LOAD_FAILED;
}

struct CertificateProblem {
  GTlsCertificateFlags flag;
  std::string_view text;
};
// The order of this table is the order of the problems in the text that certificate_problems
// joins.
constexpr CertificateProblem CERTIFICATE_PROBLEMS[] = {
    {G_TLS_CERTIFICATE_UNKNOWN_CA, texts::CERT_UNKNOWN_CA},
    {G_TLS_CERTIFICATE_BAD_IDENTITY, texts::CERT_BAD_IDENTITY},
    {G_TLS_CERTIFICATE_NOT_ACTIVATED, texts::CERT_NOT_ACTIVATED},
    {G_TLS_CERTIFICATE_EXPIRED, texts::CERT_EXPIRED},
    {G_TLS_CERTIFICATE_REVOKED, texts::CERT_REVOKED},
    {G_TLS_CERTIFICATE_INSECURE, texts::CERT_INSECURE},
};

}  // namespace

// Hands out the stored delay, then doubles it up to the cap, so from FIRST the calls give 2000,
// 4000, 8000, 16000, 30000, 30000 ms.
std::chrono::milliseconds RetrySchedule::next() {
  auto delay = m_next;
  m_next = std::min(m_next * 2, LONGEST);
  return delay;
}

// Old deaths leave from the front, which holds the oldest only while `now` never goes back. With
// deaths at 0 s, 30 s and 61 s, the one at 0 s is 61 s old at the third death and is dropped: two
// remain and there is no loop. With deaths at 0 s, 20 s and 40 s it reports a loop and clears the
// list, so counting starts afresh.
bool CrashLoopGuard::record(Clock::time_point now) {
  m_deaths.push_back(now);
  while (!m_deaths.empty() && now - m_deaths.front() >= WINDOW)
    m_deaths.pop_front();
  if (static_cast<int>(m_deaths.size()) < DEATHS) return false;
  m_deaths.clear();
  return true;
}

// A certificate detail follows the headline on the same line, after ": ". Any other detail gets a
// line of its own. The address line and the retry sentence after a blank line are left out or
// added the same way for every kind.
std::string failure_log(FailureKind kind, std::string_view detail, std::string_view address, RetryMode mode) {
  std::string log(headline(kind));
  if (kind == FailureKind::Certificate) {
    // The headline has no full stop of its own: the certificate's problems follow it.
    log += detail.empty() ? std::string(".") : ": " + std::string(detail) + ".";
  } else if (!detail.empty()) {
    log += "\n";
    log += detail;
  }
  if (!address.empty()) {
    log += "\n";
    log += texts::ADDRESS;
    log += address;
  }
  log += "\n\n";
  log += mode == RetryMode::Automatic ? texts::AUTOMATIC_RETRY : texts::MANUAL_RETRY;
  return log;
}

// Joins the text of each listed flag that is set, in table order. UNKNOWN_CA with EXPIRED gives
// both texts joined with "; ". A mask with none of the listed flags, 0 included, gives CERT_OTHER.
std::string certificate_problems(std::uint32_t tls_flags) {
  std::string text;
  for (const auto& problem : CERTIFICATE_PROBLEMS) {
    if ((tls_flags & problem.flag) == 0) continue;
    if (!text.empty()) text += "; ";
    text += problem.text;
  }
  return text.empty() ? std::string(texts::CERT_OTHER) : text;
}

RecoveryStep StudioRecovery::load_failed(FailureKind kind, std::string_view detail, std::string_view address) {
  m_failing = true;
  if (kind == FailureKind::Certificate) {
    return {.action = RecoveryStep::Action::ShowFailure,
            .log = failure_log(kind, detail, address, RetryMode::Manual),
            .retry_in = std::nullopt};
  }
  return {.action = RecoveryStep::Action::ShowFailure,
          .log = failure_log(kind, detail, address, RetryMode::Automatic),
          .retry_in = m_schedule.next()};
}

RecoveryStep StudioRecovery::process_died(std::string_view reason, std::string_view address, Clock::time_point now) {
  // A death below the loop threshold reloads and leaves m_failing as it was.
  if (!m_crashes.record(now)) return {.action = RecoveryStep::Action::LoadStudio, .log = {}, .retry_in = {}};
  m_failing = true;
  return {.action = RecoveryStep::Action::ShowFailure,
          .log = failure_log(FailureKind::CrashLoop, reason, address, RetryMode::Manual),
          .retry_in = std::nullopt};
}

RecoveryStep StudioRecovery::network_changed(bool available) {
  // Answers Nothing, an empty step, while the page is not failing or when the network went away.
  if (!m_failing || !available) return {};
  // A new network is a new chance: the next failure waits the shortest delay again.
  m_schedule.reset();
  return {.action = RecoveryStep::Action::LoadStudio, .log = {}, .retry_in = {}};
}

void StudioRecovery::studio_loaded() {
  m_failing = false;
  m_schedule.reset();
}

// Leaves m_failing set, so a network change still reloads until a studio page commits. Clearing
// the deaths gives a crash loop DEATHS new deaths.
void StudioRecovery::retry_requested() {
  m_schedule.reset();
  m_crashes.reset();
}

}  // namespace orvanto::platform
