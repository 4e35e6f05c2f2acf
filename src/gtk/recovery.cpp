/*
 * Turns the engine's load, process, responsiveness and network signals, and its own GLib timers,
 * into `shell::RecoveryEvent` values and hands them to `shell::Recovery`, which decides. `handle`
 * applies the effects that come back, in order: loads and reloads on the view, ending the page
 * process, filling the failure screen, showing the message bar, and arming or cancelling the retry
 * and load timeouts. Each timeout's source id is kept in a field, zeroed when the source fires or
 * is removed, and removed by the destructor. Each page process life gets a number from a counter
 * shared by every window, and `process_ended` hands out the next one.
 */
#include "gtk/recovery.h"

#include <chrono>
#include <string_view>
#include <utility>

#include "base/json_text.h"
#include "base/log.h"
#include "base/no_throw.h"
#include "gtk/compat.h"
#include "shell/local_pages.h"
#include "shell/test_settings.h"
#include "shell/texts.h"

namespace orvanto::gtk {

namespace {

// A new page process life, never handed out before in this run. Main thread only.
std::uint64_t next_page() {
  // The counter starts at 0 and is incremented before it is returned, so 0 is never handed out:
  // the first call gives 1, the next 2.
  static std::uint64_t last = 0;
  return ++last;
}

// These asserts let the shell compare the engine's network error codes with its own constants
// directly.
static_assert(shell::NETWORK_ERROR_TRANSPORT == WEBKIT_NETWORK_ERROR_TRANSPORT);
static_assert(shell::NETWORK_ERROR_CANCELLED == WEBKIT_NETWORK_ERROR_CANCELLED);

// The engine's error as a plain domain and code, for the decisions.
shell::LoadError unwrap(const GError* error) {
  using shell::ErrorDomain;
  // Plugin errors are checked before the quark table.
  if (compat::is_plugin_error(error)) return {.domain = ErrorDomain::Plugin, .code = error->code};
  const std::pair<GQuark, ErrorDomain> domains[] = {
      {WEBKIT_POLICY_ERROR, ErrorDomain::Policy},   {WEBKIT_DOWNLOAD_ERROR, ErrorDomain::Download},
      {WEBKIT_NETWORK_ERROR, ErrorDomain::Network}, {G_IO_ERROR, ErrorDomain::Io},
      {G_RESOLVER_ERROR, ErrorDomain::Resolver},    {G_TLS_ERROR, ErrorDomain::Tls},
  };
  for (const auto& [quark, domain] : domains)
    if (error->domain == quark) return {.domain = domain, .code = error->code};
  // An unknown domain keeps its code, and the shell sees it as `Other`.
  return {.domain = ErrorDomain::Other, .code = error->code};
}

std::string_view termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return shell::texts::PROCESS_CRASHED;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return shell::texts::PROCESS_OUT_OF_MEMORY;
    // Termination by API, and any reason added later, fall here.
    default:
      return shell::texts::PROCESS_ENDED;
  }
}

}  // namespace

// A test build's value wins when it is set; otherwise the shell's bound applies.
std::chrono::milliseconds studio_load_bound() {
  return shell::test_settings().load_bound.value_or(shell::Recovery::LOAD_BOUND);
}

Recovery::Recovery(WebKitWebView* view, MessageArea& messages, std::string studio_url,
                   std::chrono::milliseconds load_bound, platform::PageEndedHook on_page_ended)
    : m_view(hold(view)),
      m_recovery(std::move(studio_url), std::string(shell::BOOT_PAGE_URL), load_bound,
                 shell::test_settings().first_retry.value_or(shell::RetrySchedule::FIRST)),
      m_bar(messages, BarPlace::AboveView, BarClose::Withheld,
            [this](BarResponse response) {
              // The second button exists only on the unreachable bar and is its Home button; every
              // other response, the hung bar's Reload included, goes to the decisions with the
              // process's current responsiveness.
              if (response == BarResponse::SecondButton)
                go_home();
              else
                handle(shell::recovery_event::BarButton{.responsive = responsive()});
            }),
      m_on_page_ended(std::move(on_page_ended)),
      m_page(next_page()) {}

// Both timeouts carry `this` as their data, so any pending source is removed before the object
// goes.
Recovery::~Recovery() {
  cancel_retry();
  stop_load_timer();
}

void Recovery::reload(shell::ReloadCache cache) {
  // Each event takes a snapshot of the process's responsiveness at the moment it is raised.
  handle(shell::recovery_event::ReloadKey{.cache = cache, .responsive = responsive()});
}

void Recovery::go_home() {
  handle(shell::recovery_event::HomeRequested{.responsive = responsive()});
}

void Recovery::dialog_opened() {
  handle(shell::recovery_event::DialogOpened{});
}

void Recovery::dialog_closed() {
  handle(shell::recovery_event::DialogClosed{.responsive = responsive()});
}

void Recovery::navigation_allowed(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const char* method = webkit_uri_request_get_http_method(request);  // null where it is no HTTP request
  no_throw([&] {
    handle(shell::recovery_event::NavigationAllowed{.address = uri != nullptr ? uri : "",
                                                    .method = method != nullptr ? method : ""});
  });
}

// A redirect is reported as a new start at its new address, so the load watch follows the final
// address.
void Recovery::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    const char* uri = webkit_web_view_get_uri(m_view.get());
    // A start without an address is no new load: the engine (6.0) starts a load again in a new page process when
    // it moves there, and an older load that failed meanwhile has cleared the view's address. The load started
    // before keeps its watch, so a studio that never answers still times out.
    if (uri == nullptr || *uri == '\0') return;
    handle(shell::recovery_event::Started{.address = uri});
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(m_view.get());
    handle(shell::recovery_event::Committed{.address = uri != nullptr ? uri : ""});
  } else if (event == WEBKIT_LOAD_FINISHED) {
    handle(shell::recovery_event::Finished{});
  }
}

// Without an error there is nothing to decide, and false leaves the failure to the engine.
bool Recovery::load_failed(const char* uri, const GError* error) {
  if (error == nullptr) return false;
  // The error's domain and code choose the failure kind; the engine's message becomes the detail,
  // and the time stamp lets the decisions space retries.
  return handle(shell::recovery_event::Failed{.kind = shell::failure_kind(unwrap(error)),
                                              .detail = error->message != nullptr ? error->message : "",
                                              .address = uri != nullptr ? uri : "",
                                              .at = shell::Clock::now()});
}

bool Recovery::tls_failed(const char* uri, GTlsCertificateFlags errors) {
  // The certificate is never accepted here: the failure screen says why, and only the user retries.
  return handle(shell::recovery_event::Failed{.kind = shell::FailureKind::Certificate,
                                              .detail = shell::certificate_problems(errors),
                                              .address = uri != nullptr ? uri : "",
                                              .at = shell::Clock::now()});
}

void Recovery::process_ended(WebKitWebProcessTerminationReason reason) {
  // Whatever ended it, the page that comes back runs in a new process and knows nothing of the old one's work.
  const std::uint64_t ended = std::exchange(m_page, next_page());
  if (m_on_page_ended) no_throw([&] { m_on_page_ended(ended); });
  // `requested` is true only for an ending asked for through the API, as `EndProcess` does with
  // `webkit_web_view_terminate_web_process`.
  handle(shell::recovery_event::ProcessDied{.reason = std::string(termination_text(reason)),
                                            .requested = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API,
                                            .at = shell::Clock::now()});
}

void Recovery::responsiveness_changed() {
  handle(shell::recovery_event::Responsiveness{.responsive = responsive()});
}

void Recovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* recovery = static_cast<Recovery*>(self);
  recovery->handle(shell::recovery_event::NetworkChanged{.available = available != FALSE, .at = shell::Clock::now()});
}

gboolean Recovery::on_retry_timer(gpointer self) {
  auto* recovery = static_cast<Recovery*>(self);
  // The id is zeroed first because returning `G_SOURCE_REMOVE` destroys the source; a later
  // `cancel_retry` must not remove an id that is gone, even if `handle` arms a new retry.
  recovery->m_retry_source = 0;
  recovery->handle(shell::recovery_event::RetryTimerFired{});
  return G_SOURCE_REMOVE;
}

gboolean Recovery::on_load_timer(gpointer self) {
  auto* recovery = static_cast<Recovery*>(self);
  // As with the retry timer, the id is cleared before `handle` may start a new watch.
  recovery->m_load_source = 0;
  recovery->handle(shell::recovery_event::LoadTimerFired{
      .loading = webkit_web_view_is_loading(recovery->m_view.get()) != FALSE, .at = shell::Clock::now()});
  return G_SOURCE_REMOVE;
}

bool Recovery::handle(const shell::RecoveryEvent& event) {
  // When something throws, a failed load shows the engine's error text.
  return no_throw(false, [&] {
    // One `LeaveToEngine` among the effects makes the answer false, but every effect is still
    // applied in the order given.
    bool handled = true;
    for (const auto& effect : m_recovery.handle(event)) {
      if (effect.kind == shell::RecoveryEffect::Kind::LeaveToEngine) handled = false;
      apply(effect);
    }
    return handled;
  });
}

void Recovery::apply(const shell::RecoveryEffect& effect) {
  using Kind = shell::RecoveryEffect::Kind;
  switch (effect.kind) {
    case Kind::LoadAddress:
      webkit_web_view_load_uri(m_view.get(), effect.text.c_str());
      return;
    case Kind::Reload:
      webkit_web_view_reload(m_view.get());
      return;
    case Kind::ReloadBypassingCache:
      webkit_web_view_reload_bypass_cache(m_view.get());
      return;
    case Kind::EndProcess:
      webkit_web_view_terminate_web_process(m_view.get());
      return;
    case Kind::FillFailureScreen: {
      // The text is quoted as a JSON string literal, so any text becomes one valid script
      // argument; the call's result is not awaited.
      std::string script = "window.studioFailed(" + json_string_literal(effect.text) + ");";
      webkit_web_view_evaluate_javascript(m_view.get(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
      return;
    }
    case Kind::ShowBar:
      show_bar(effect.bar);
      return;
    case Kind::ScheduleRetry:
      // A pending retry is removed before a new one is armed, so at most one is ever waiting; the
      // delay is in milliseconds.
      cancel_retry();
      m_retry_source =
          g_timeout_add(static_cast<guint>(effect.delay.count()), guarded<&Recovery::on_retry_timer>, this);
      return;
    case Kind::CancelRetry:
      cancel_retry();
      return;
    case Kind::WatchLoad:
      // The load watch is likewise replaced, never doubled.
      stop_load_timer();
      m_load_source = g_timeout_add(static_cast<guint>(effect.delay.count()), guarded<&Recovery::on_load_timer>, this);
      return;
    case Kind::StopWatchingLoad:
      stop_load_timer();
      return;
    case Kind::StopLoading:
      webkit_web_view_stop_loading(m_view.get());
      return;
    case Kind::WatchNetwork:
      // The monitor is fetched and connected only on the first `WatchNetwork`; later ones change
      // nothing.
      if (m_network == nullptr) {
        m_network = g_network_monitor_get_default();
        m_connections.connect<&Recovery::on_network_changed>(m_network, "network-changed", this);
      }
      return;
    case Kind::Log:
      log_line(effect.text);
      return;
    case Kind::LeaveToEngine:
      return;
  }
}

void Recovery::cancel_retry() {
  // Both removal and zeroing happen here, so calling it twice, or with nothing pending, does no
  // harm.
  if (m_retry_source != 0) g_source_remove(m_retry_source);
  m_retry_source = 0;
}

void Recovery::stop_load_timer() {
  if (m_load_source != 0) g_source_remove(m_load_source);
  m_load_source = 0;
}

bool Recovery::responsive() const {
  return webkit_web_view_get_is_web_process_responsive(m_view.get()) != FALSE;
}

void Recovery::show_bar(shell::Bar bar) {
  if (bar == shell::Bar::Hidden) {
    m_bar.hide();
    return;
  }
  // The hung bar has the single Reload button; any other visible bar is the unreachable one with
  // Retry and Home, whose second button leads to `go_home` in the constructor's callback.
  const bool hung = bar == shell::Bar::Hung;
  if (hung) {
    m_bar.show(GTK_MESSAGE_WARNING, shell::texts::BAR_HUNG, shell::texts::BUTTON_RELOAD);
    return;
  }
  m_bar.show(GTK_MESSAGE_WARNING, shell::texts::BAR_UNREACHABLE, shell::texts::BUTTON_RETRY, shell::texts::BUTTON_HOME);
}

}  // namespace orvanto::gtk
