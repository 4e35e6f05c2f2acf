#include "shell/recovery.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/log.h"
#include "shell/local_pages.h"
#include "shell/texts.h"

namespace orvanto::shell {

namespace {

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
    case FailureKind::Interrupted:
      return texts::LOAD_FAILED;
  }
  return texts::LOAD_FAILED;
}

struct CertificateProblem {
  GTlsCertificateFlags flag;
  std::string_view text;
};
constexpr CertificateProblem CERTIFICATE_PROBLEMS[] = {
    {G_TLS_CERTIFICATE_UNKNOWN_CA, texts::CERT_UNKNOWN_CA},
    {G_TLS_CERTIFICATE_BAD_IDENTITY, texts::CERT_BAD_IDENTITY},
    {G_TLS_CERTIFICATE_NOT_ACTIVATED, texts::CERT_NOT_ACTIVATED},
    {G_TLS_CERTIFICATE_EXPIRED, texts::CERT_EXPIRED},
    {G_TLS_CERTIFICATE_REVOKED, texts::CERT_REVOKED},
    {G_TLS_CERTIFICATE_INSECURE, texts::CERT_INSECURE},
};

}  // namespace

FailureKind failure_kind(LoadError error) {
  switch (error.domain) {
    case ErrorDomain::Policy:
    case ErrorDomain::Plugin:
    case ErrorDomain::Download:
      return FailureKind::Interrupted;
    case ErrorDomain::Resolver:
      return FailureKind::HostNotFound;
    case ErrorDomain::Tls:
      return FailureKind::ConnectionLost;  // the handshake broke off
    case ErrorDomain::Network:
      if (error.code == NETWORK_ERROR_CANCELLED) return FailureKind::Interrupted;
      if (error.code == NETWORK_ERROR_TRANSPORT) return FailureKind::ConnectionLost;
      return FailureKind::Other;
    case ErrorDomain::Io:
      break;
    case ErrorDomain::Other:
      return FailureKind::Other;
  }
  switch (error.code) {
    case G_IO_ERROR_CANCELLED:
      return FailureKind::Interrupted;
    case G_IO_ERROR_CONNECTION_REFUSED:
      return FailureKind::Refused;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_UNREACHABLE:
      return FailureKind::Offline;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return FailureKind::HostNotFound;
    case G_IO_ERROR_TIMED_OUT:
      return FailureKind::TimedOut;
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_NOT_CONNECTED:
      return FailureKind::ConnectionLost;
    default:
      return FailureKind::Other;
  }
}

std::chrono::milliseconds RetrySchedule::next() {
  auto delay = m_next;
  m_next = std::min(m_next * 2, LONGEST);
  return delay;
}

bool CrashLoopGuard::record(Clock::time_point now) {
  m_deaths.push_back(now);
  while (!m_deaths.empty() && now - m_deaths.front() >= WINDOW)
    m_deaths.pop_front();
  if (static_cast<int>(m_deaths.size()) < DEATHS) return false;
  m_deaths.clear();
  return true;
}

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
    log += logged_address(address);
  }
  log += "\n\n";
  log += mode == RetryMode::Automatic ? texts::AUTOMATIC_RETRY : texts::MANUAL_RETRY;
  return log;
}

std::string certificate_problems(std::uint32_t tls_flags) {
  std::string text;
  for (const auto& problem : CERTIFICATE_PROBLEMS) {
    if ((tls_flags & problem.flag) == 0) continue;
    if (!text.empty()) text += "; ";
    text += problem.text;
  }
  return text.empty() ? std::string(texts::CERT_OTHER) : text;
}

namespace {

using Kind = RecoveryEffect::Kind;

bool is_local(std::string_view url) {
  return has_scheme(url, LOCAL_SCHEME);
}

// Only an http or https document can be the studio page: a reload never brings back anything else.
bool is_web(std::string_view url) {
  return has_scheme(url, "https") || has_scheme(url, "http");
}

// The failures that a change of network can mend. A wrong certificate stays wrong on any network, and a page
// that keeps crashing its process waits for the user.
bool network_may_mend(FailureKind kind) {
  switch (kind) {
    case FailureKind::Offline:
    case FailureKind::HostNotFound:
    case FailureKind::Refused:
    case FailureKind::ConnectionLost:
    case FailureKind::TimedOut:
      return true;
    case FailureKind::Certificate:
    case FailureKind::CrashLoop:
    case FailureKind::Other:
    case FailureKind::Interrupted:
      return false;
  }
  return false;
}

RecoveryEffect effect(Kind kind, std::string text = {}) {
  return {.kind = kind, .text = std::move(text)};
}

}  // namespace

Replay replay_of(std::string_view http_method) {
  return http_method.empty() || http_method == "GET" || http_method == "HEAD" ? Replay::Safe : Replay::Unsafe;
}

Recovery::Recovery(std::string studio_url, std::string boot_page_url, std::chrono::milliseconds load_bound,
                   std::chrono::milliseconds first_retry)
    : m_studio_url(std::move(studio_url)),
      m_boot_page_url(std::move(boot_page_url)),
      m_load_bound(load_bound),
      m_schedule(first_retry) {}

RecoveryEffects Recovery::handle(const RecoveryEvent& event) {
  return std::visit([this](const auto& e) { return on(e); }, event);
}

RecoveryEffects Recovery::on(const recovery_event::NavigationAllowed& event) {
  // The engine asks about every frame's navigations, so a page's frames can fill this up to its bound: the
  // oldest goes first, and a fetch of an address takes it off.
  constexpr std::size_t REMEMBERED = 16;
  std::erase(m_sent, event.address);
  if (replay_of(event.method) == Replay::Safe) return {};
  if (m_sent.size() == REMEMBERED) m_sent.pop_front();
  m_sent.push_back(event.address);
  return {};
}

RecoveryEffects Recovery::on(const recovery_event::Started& event) {
  RecoveryEffects effects;
  // A new load (or a redirection) replaces the one before it; only a studio load is timed, the boot page is local.
  if (!is_web(event.address)) {
    stop_watching_load(effects);
    return effects;
  }
  m_loading = event.address;
  effects.push_back({.kind = Kind::WatchLoad, .delay = m_load_bound});
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::Committed& event) {
  RecoveryEffects effects;
  stop_watching_load(effects);  // a response came
  m_committed = event.address;
  m_committed_replay = replay_of_load(m_committed);
  m_sent.clear();
  m_failure_page_ready = false;
  if (is_web(m_committed) && m_committed_replay == Replay::Safe) m_fetched = m_committed;
  if (is_local(m_committed)) return effects;
  m_failing = false;
  m_schedule.reset();
  cancel_retry(effects);
  m_failure_log.reset();
  if (m_bar == Bar::Unreachable) show_bar(effects, Bar::Hidden);
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::Finished&) {
  RecoveryEffects effects;
  if (!is_local(m_committed) || !m_failure_log) return effects;
  m_failure_page_ready = true;
  effects.push_back(effect(Kind::FillFailureScreen, *m_failure_log));
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::Failed& event) {
  RecoveryEffects effects;
  // The boot page itself failing gets the engine's own error text: there is nothing else left to show. A
  // document of another scheme is no studio address that a retry could load.
  if (event.kind == FailureKind::Interrupted || !is_web(event.address)) {
    effects.push_back(effect(Kind::LeaveToEngine));
    return effects;
  }
  stop_watching_load(effects);
  m_failing = true;
  m_failure = event.kind;
  if (event.kind == FailureKind::Certificate) {
    // A server with a wrong certificate is not asked again and again: only the user retries.
    show_failure(effects, failure_log(event.kind, event.detail, event.address, RetryMode::Manual),
                 replayable(event.address), std::nullopt, event.at);
  } else {
    show_failure(effects, failure_log(event.kind, event.detail, event.address, RetryMode::Automatic),
                 replayable(event.address), m_schedule.next(), event.at);
  }
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::ProcessDied& event) {
  RecoveryEffects effects;
  m_failure_page_ready = false;
  m_dialog_up = false;                  // its dialog went with it
  if (event.requested) return effects;  // ended by the reload of a hung page
  effects.push_back(effect(Kind::Log, event.reason));
  std::string address = studio_address();
  if (!m_crashes.record(event.at)) {
    effects.push_back(effect(Kind::Log, std::string(texts::LOG_RELOADING)));
    m_failed_address = std::move(address);
    effects.push_back(effect(Kind::LoadAddress, m_failed_address));
    return effects;
  }
  m_failing = true;
  m_failure = FailureKind::CrashLoop;
  show_failure(effects, failure_log(FailureKind::CrashLoop, event.reason, address, RetryMode::Manual), address,
               std::nullopt, event.at);
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::Responsiveness& event) {
  RecoveryEffects effects;
  if (!event.responsive) {
    // While a dialog is up the engine may count input or a load that the blocked process cannot take yet; that
    // process is waiting for the user. The dialog's close says how it is then.
    if (!m_dialog_up) show_hung(effects);
  } else if (m_bar == Bar::Hung) {
    show_bar(effects, m_failing ? Bar::Unreachable : Bar::Hidden);
  }
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::DialogOpened&) {
  RecoveryEffects effects;
  m_dialog_up = true;
  // A process that asks the user something is answering: a hung bar of a moment ago was wrong.
  if (m_bar == Bar::Hung) show_bar(effects, m_failing ? Bar::Unreachable : Bar::Hidden);
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::DialogClosed& event) {
  RecoveryEffects effects;
  m_dialog_up = false;
  if (!event.responsive) show_hung(effects);
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::NetworkChanged& event) {
  RecoveryEffects effects;
  // Only a waiting try is brought forward: while a try is under way, or none will come by itself, a change is
  // no new chance. Routes that flap thus make at most one try per step of the backoff.
  if (!event.available || !m_failing || !network_may_mend(m_failure) || !m_retry_due || !m_step_due) return effects;
  auto due = std::min(event.at + NETWORK_SETTLE, *m_step_due);
  if (due == *m_retry_due) return effects;
  m_retry_due = due;
  auto delay = std::chrono::ceil<std::chrono::milliseconds>(std::max(due - event.at, Clock::duration::zero()));
  effects.push_back({.kind = Kind::ScheduleRetry, .delay = delay});
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::RetryTimerFired&) {
  RecoveryEffects effects;
  m_step_due.reset();
  m_retry_due.reset();
  effects.push_back(effect(Kind::LoadAddress, retry_address()));
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::LoadTimerFired& event) {
  RecoveryEffects effects;
  if (!m_loading) return effects;
  std::string address = *std::exchange(m_loading, std::nullopt);
  // A load that ended without a word to the shell (it became a download) is no studio that failed to answer.
  if (!event.loading) return effects;
  effects.push_back(effect(Kind::StopLoading));
  m_failing = true;
  m_failure = FailureKind::TimedOut;
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_load_bound).count();
  std::string detail = std::string(texts::NO_RESPONSE_FOR) + std::to_string(seconds) + std::string(texts::SECONDS);
  std::string text = failure_log(FailureKind::TimedOut, detail, address, RetryMode::Automatic);
  show_failure(effects, std::move(text), replayable(std::move(address)), m_schedule.next(), event.at);
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::ReloadKey& event) {
  RecoveryEffects effects;
  // The page waits for an answer in its dialog: a reload would queue behind it, and ending the process would
  // lose what the user typed. The dialog is answered first.
  if (m_dialog_up) return effects;
  reload(effects, event.cache, event.responsive);
  return effects;
}

RecoveryEffects Recovery::on(const recovery_event::BarButton& event) {
  RecoveryEffects effects;
  if (m_dialog_up) return effects;
  if (m_bar == Bar::Hung)
    reload(effects, ReloadCache::Use, event.responsive);
  else
    retry_now(effects);
  return effects;
}

// The start page, wherever the user is: a studio page that leads nowhere, or a failure screen of a deeper
// address that keeps failing. From then on a retry loads the start page too.
RecoveryEffects Recovery::on(const recovery_event::HomeRequested& event) {
  RecoveryEffects effects;
  if (m_dialog_up) return effects;
  m_failed_address.clear();
  if (!event.responsive) {
    // A hung process would never get to the load.
    effects.push_back(effect(Kind::EndProcess));
    show_bar(effects, m_failing ? Bar::Unreachable : Bar::Hidden);
  }
  m_schedule.reset();
  m_crashes.reset();
  cancel_retry(effects);
  effects.push_back(effect(Kind::LoadAddress, m_studio_url));
  return effects;
}

void Recovery::show_failure(RecoveryEffects& effects, std::string log, std::string address,
                            std::optional<std::chrono::milliseconds> retry_in, Clock::time_point now) {
  effects.push_back(effect(Kind::Log, log));
  m_failed_address = std::move(address);
  if (m_failure_page_ready && is_local(m_committed))
    effects.push_back(effect(Kind::FillFailureScreen, log));
  else
    effects.push_back(effect(Kind::LoadAddress, m_boot_page_url));
  m_failure_log = std::move(log);
  show_bar(effects, Bar::Unreachable);
  // From the first failure on, a change of network may bring a try forward. The monitor is not watched earlier:
  // on the usual start nothing fails, and it costs nothing then.
  if (!m_watching_network) {
    m_watching_network = true;
    effects.push_back(effect(Kind::WatchNetwork));
  }
  cancel_retry(effects);
  if (retry_in) {
    m_step_due = now + *retry_in;
    m_retry_due = m_step_due;
    effects.push_back({.kind = Kind::ScheduleRetry, .delay = *retry_in});
  }
}

void Recovery::retry_now(RecoveryEffects& effects) {
  m_schedule.reset();
  m_crashes.reset();
  cancel_retry(effects);
  effects.push_back(effect(Kind::LoadAddress, retry_address()));
}

void Recovery::reload(RecoveryEffects& effects, ReloadCache cache, bool responsive) {
  if (!responsive) {
    // A hung process would never get to the reload: end it, and load the page in a fresh one.
    std::string address = studio_address();
    effects.push_back(effect(Kind::EndProcess));
    show_bar(effects, m_failing ? Bar::Unreachable : Bar::Hidden);
    effects.push_back(effect(Kind::LoadAddress, std::move(address)));
  } else if (m_failing) {
    retry_now(effects);
  } else if (!is_web(m_committed)) {
    // Whatever else is on screen (an engine's error page, about:blank), the studio comes back in its place.
    effects.push_back(effect(Kind::LoadAddress, studio_address()));
  } else {
    effects.push_back(effect(cache == ReloadCache::Bypass ? Kind::ReloadBypassingCache : Kind::Reload));
  }
}

void Recovery::show_bar(RecoveryEffects& effects, Bar bar) {
  m_bar = bar;
  effects.push_back({.kind = Kind::ShowBar, .bar = bar});
}

void Recovery::show_hung(RecoveryEffects& effects) {
  effects.push_back(effect(Kind::Log, std::string(texts::LOG_UNRESPONSIVE)));
  show_bar(effects, Bar::Hung);
}

void Recovery::cancel_retry(RecoveryEffects& effects) {
  if (!m_retry_due) return;
  m_step_due.reset();
  m_retry_due.reset();
  effects.push_back(effect(Kind::CancelRetry));
}

void Recovery::stop_watching_load(RecoveryEffects& effects) {
  if (!m_loading) return;
  m_loading.reset();
  effects.push_back(effect(Kind::StopWatchingLoad));
}

const std::string& Recovery::retry_address() const {
  return m_failed_address.empty() ? m_studio_url : m_failed_address;
}

std::string Recovery::studio_address() const {
  if (is_web(m_committed)) return m_committed_replay == Replay::Safe ? m_committed : fetched_address();
  return retry_address();
}

const std::string& Recovery::fetched_address() const {
  return m_fetched.empty() ? m_studio_url : m_fetched;
}

Replay Recovery::replay_of_load(std::string_view address) const {
  // A redirection was allowed as a navigation of its own, with the method that it goes on with.
  return std::ranges::find(m_sent, address) == m_sent.end() ? Replay::Safe : Replay::Unsafe;
}

std::string Recovery::replayable(std::string address) const {
  // Loaded again by GET, a form's address gives at best a page of its own, often an empty one, and never the
  // studio: the studio comes back from where it was fetched.
  return replay_of_load(address) == Replay::Safe ? address : fetched_address();
}

}  // namespace orvanto::shell
