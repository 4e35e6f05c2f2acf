/*
 * Watches one web view's load, TLS, process and responsiveness signals and turns them into
 * recovery. Each failure goes to StudioRecovery, and apply carries out the step it returns: reload
 * the studio, or show the failure screen, show the bar and arm a timed retry. The failure screen
 * takes two loads. show_failure first loads the boot page, and once that local page finishes
 * loading it calls studioFailed with the saved log. Committing any non-local document counts as
 * the studio loaded and clears the retry, the log and the unreachable bar. The view's destroy
 * signal nulls m_view, after which most actions are skipped.
 */
#include "platform/gtk/page_keeper.h"

#include <chrono>
#include <string_view>

#include "base/json_text.h"
#include "platform/bridge.h"
#include "platform/log.h"
#include "platform/texts.h"

namespace orvanto::platform::gtk {

namespace {

// The boot page of the local scheme; its failed state is the failure screen.
const std::string BOOT_PAGE_URL = std::string(LOCAL_SCHEME) + "://localhost/index.html";

bool is_local(std::string_view uri) {
  return uri.size() > LOCAL_SCHEME.size() && uri.starts_with(LOCAL_SCHEME) && uri[LOCAL_SCHEME.size()] == ':';
}

// Loads that ended because something decided so (a new load replaced them, the navigation policy refused them,
// the response became a refused download) are no failure to reach the studio.
bool is_deliberate(const GError* error) {
  // Whole domains count here: any policy, plugin or download error is treated as deliberate.
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR)
    return true;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return true;
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Both the resolver domain and G_IO_ERROR_HOST_NOT_FOUND map to HostNotFound; any domain not
// listed maps to Other.
FailureKind failure_kind(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) return FailureKind::HostNotFound;
  if (error->domain == G_TLS_ERROR) return FailureKind::ConnectionLost;  // the handshake broke off
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_TRANSPORT)
    return FailureKind::ConnectionLost;
  if (error->domain != G_IO_ERROR) return FailureKind::Other;
  switch (error->code) {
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

// Any reason other than a crash or the memory limit gets the generic ended text.
std::string_view termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return texts::PROCESS_CRASHED;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return texts::PROCESS_OUT_OF_MEMORY;
    default:
      return texts::PROCESS_ENDED;
  }
}

}  // namespace

// Every handler carries `this` as data, so the destructor can disconnect them all by data.
PageKeeper::PageKeeper(WebKitWebView* view, GtkBox* box, std::string studio_url)
    : m_view(view), m_box(box), m_studio_url(std::move(studio_url)) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), this);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), this);
}

// The pending timeout is removed first so it cannot fire on a freed keeper. The shared network
// monitor is disconnected regardless. The view and bar are touched only while m_view is set, since
// after destroy they are gone.
PageKeeper::~PageKeeper() {
  cancel_retry();
  if (m_network != nullptr) g_signal_handlers_disconnect_by_data(m_network, this);
  if (m_view != nullptr) {
    g_signal_handlers_disconnect_by_data(m_view, this);
    if (m_bar != nullptr) g_signal_handlers_disconnect_by_data(m_bar, this);
  }
}

void PageKeeper::on_destroy(GtkWidget*, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  keeper->cancel_retry();
  keeper->m_view = nullptr;  // the bar goes with the window too
}

// The hung case is tested first: a hung process takes precedence over an unreachable studio and
// over the cache choice.
void PageKeeper::reload(Cache cache) {
  if (m_view == nullptr) return;
  if (!webkit_web_view_get_is_web_process_responsive(m_view)) {
    // A hung process would never get to the reload: end it, and load the page in a fresh one.
    std::string address = studio_address();
    webkit_web_view_terminate_web_process(m_view);
    // The Hung bar gives way to Unreachable while recovery is still failing, otherwise to none.
    show_bar(m_recovery.failing() ? Bar::Unreachable : Bar::Hidden);
    webkit_web_view_load_uri(m_view, address.c_str());
  } else if (m_recovery.failing()) {
    retry_now();
  } else if (cache == Cache::Bypass) {
    webkit_web_view_reload_bypass_cache(m_view);
  } else {
    webkit_web_view_reload(m_view);
  }
}

void PageKeeper::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    // A null URI is stored as empty, which is_local treats as not local.
    keeper->m_committed = uri != nullptr ? uri : "";
    // A new document has committed, so the boot page's script has not yet run in it.
    keeper->m_failure_page_ready = false;
    if (!is_local(keeper->m_committed)) {
      keeper->m_recovery.studio_loaded();
      keeper->cancel_retry();
      keeper->m_failure_log.reset();
      if (keeper->m_shown == Bar::Unreachable) keeper->show_bar(Bar::Hidden);
    }
  } else if (event == WEBKIT_LOAD_FINISHED && is_local(keeper->m_committed) && keeper->m_failure_log) {
    keeper->m_failure_page_ready = true;
    keeper->show_failure(*keeper->m_failure_log);
  }
}

gboolean PageKeeper::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  // Returning FALSE lets WebKit show its own error page; returning TRUE tells it the failure has
  // been handled here.
  std::string address = uri != nullptr ? uri : "";
  // The boot page itself failing gets the engine's own error text: there is nothing else left to show.
  if (error == nullptr || is_deliberate(error) || is_local(address)) return FALSE;
  try {
    keeper->apply(keeper->m_recovery.load_failed(failure_kind(error), error->message, address), address);
  } catch (...) {
    // No exception crosses a GLib frame; the engine shows its error text instead.
    return FALSE;
  }
  return TRUE;
}

gboolean PageKeeper::on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                   gpointer self) {
  // The certificate is never accepted here: the failure screen says why, and only the user retries.
  auto* keeper = static_cast<PageKeeper*>(self);
  std::string address = uri != nullptr ? uri : "";
  try {
    // The failure text is built from the certificate flags, under the Certificate kind.
    keeper->apply(keeper->m_recovery.load_failed(FailureKind::Certificate, certificate_problems(errors), address),
                  address);
  } catch (...) {
    return FALSE;  // the load fails as usual
  }
  return TRUE;
}

void PageKeeper::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  // The page process is gone, so the boot page's script is gone with it.
  keeper->m_failure_page_ready = false;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended by the reload of a hung page
  try {
    std::string_view why = termination_text(reason);
    log_line(why);
    std::string address = keeper->studio_address();
    // StudioRecovery gets the reason text, the address and the current time.
    keeper->apply(keeper->m_recovery.process_died(why, address, Clock::now()), address);
  } catch (...) {
    // No exception crosses a GLib frame.
  }
}

void PageKeeper::on_responsive_changed(GObject*, GParamSpec*, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  if (keeper->m_view == nullptr) return;
  if (!webkit_web_view_get_is_web_process_responsive(keeper->m_view)) {
    log_line(texts::LOG_UNRESPONSIVE);
    keeper->show_bar(Bar::Hung);
  } else if (keeper->m_shown == Bar::Hung) {
    // The process answers again, so the bar goes back to what recovery calls for.
    keeper->show_bar(keeper->m_recovery.failing() ? Bar::Unreachable : Bar::Hidden);
  }
}

void PageKeeper::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  if (keeper->m_view == nullptr) return;
  // Only a LoadStudio step is acted on; any other step from a network change is ignored.
  if (keeper->m_recovery.network_changed(available != FALSE).action == RecoveryStep::Action::LoadStudio) {
    keeper->cancel_retry();
    keeper->load_studio();
  }
}

void PageKeeper::on_bar_response(GtkInfoBar*, int, gpointer self) {
  auto* keeper = static_cast<PageKeeper*>(self);
  // The button matches the bar: Reload while hung, Retry otherwise.
  if (keeper->m_shown == Bar::Hung)
    keeper->reload(Cache::Use);
  else
    keeper->retry_now();
}

// Records the failed address so that later retries load that address instead of m_studio_url.
void PageKeeper::apply(const RecoveryStep& step, const std::string& address) {
  if (m_view == nullptr) return;
  switch (step.action) {
    case RecoveryStep::Action::Nothing:
      return;
    case RecoveryStep::Action::LoadStudio:
      log_line(texts::LOG_RELOADING);
      m_failed_address = address;
      load_studio();
      return;
    case RecoveryStep::Action::ShowFailure:
      log_line(step.log);
      m_failed_address = address;
      show_failure(step.log);
      show_bar(Bar::Unreachable);
      // From the first failure on, a change of network retries at once. The monitor is not made earlier: on
      // the usual start nothing fails, and it costs nothing then.
      if (m_network == nullptr) {
        m_network = g_network_monitor_get_default();
        g_signal_connect(m_network, "network-changed", G_CALLBACK(on_network_changed), this);
      }
      cancel_retry();
      // retry_in is optional; its count is passed to g_timeout_add as milliseconds.
      if (step.retry_in) {
        m_retry_source = g_timeout_add(
            static_cast<guint>(step.retry_in->count()),
            [](gpointer self) -> gboolean {
              auto* keeper = static_cast<PageKeeper*>(self);
              // Zeroed before returning G_SOURCE_REMOVE, so cancel_retry never removes a source
              // that has already finished.
              keeper->m_retry_source = 0;
              keeper->load_studio();
              return G_SOURCE_REMOVE;
            },
            this);
      }
      return;
  }
}

void PageKeeper::show_failure(const std::string& log) {
  m_failure_log = log;
  // The script runs only when the local boot page is loaded and ready. Otherwise the boot page is
  // loaded, and its LOAD_FINISHED comes back here through on_load_changed, because m_failure_log
  // is now set.
  if (m_failure_page_ready && is_local(m_committed)) {
    // The log goes in as a JSON string literal, so quotes or newlines in it cannot break the
    // script.
    std::string script = "window.studioFailed(" + json_string_literal(log) + ");";
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  } else {
    webkit_web_view_load_uri(m_view, BOOT_PAGE_URL.c_str());
  }
}

void PageKeeper::load_studio() {
  if (m_view == nullptr) return;
  const std::string& address = m_failed_address.empty() ? m_studio_url : m_failed_address;
  webkit_web_view_load_uri(m_view, address.c_str());
}

void PageKeeper::retry_now() {
  m_recovery.retry_requested();
  cancel_retry();
  load_studio();
}

void PageKeeper::cancel_retry() {
  // Zero means no source is pending; g_source_remove is called only with a real ID.
  if (m_retry_source != 0) g_source_remove(m_retry_source);
  m_retry_source = 0;
}

// The bar is made when it is first needed: the usual start shows none and pays nothing for it.
void PageKeeper::make_bar() {
  // Once packed, the widgets belong to the box, so these members hold unowned pointers.
  m_bar = GTK_INFO_BAR(gtk_info_bar_new());
  gtk_info_bar_set_message_type(m_bar, GTK_MESSAGE_WARNING);
  m_bar_text = GTK_LABEL(gtk_label_new(nullptr));
  gtk_widget_show(GTK_WIDGET(m_bar_text));
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(m_bar)), GTK_WIDGET(m_bar_text));
  m_bar_button = gtk_info_bar_add_button(m_bar, texts::BUTTON_RETRY.data(), GTK_RESPONSE_ACCEPT);
  gtk_widget_set_no_show_all(GTK_WIDGET(m_bar), TRUE);  // shown and hidden only here
  gtk_box_pack_start(m_box, GTK_WIDGET(m_bar), FALSE, FALSE, 0);
  gtk_box_reorder_child(m_box, GTK_WIDGET(m_bar), 0);  // above the web view
  g_signal_connect(m_bar, "response", G_CALLBACK(on_bar_response), this);
}

void PageKeeper::show_bar(Bar bar) {
  // The wanted bar is recorded even when the view is gone, and later tests of m_shown read it.
  m_shown = bar;
  if (m_view == nullptr) return;
  if (bar == Bar::Hidden) {
    if (m_bar != nullptr) gtk_widget_hide(GTK_WIDGET(m_bar));
    return;
  }
  if (m_bar == nullptr) make_bar();
  const bool hung = bar == Bar::Hung;
  gtk_label_set_text(m_bar_text, (hung ? texts::BAR_HUNG : texts::BAR_UNREACHABLE).data());
  gtk_button_set_label(GTK_BUTTON(m_bar_button), (hung ? texts::BUTTON_RELOAD : texts::BUTTON_RETRY).data());
  gtk_widget_show(GTK_WIDGET(m_bar));
}

std::string PageKeeper::studio_address() const {
  // The committed studio page comes first, then the address that failed, then studio_url; an empty
  // or local commit skips the first.
  if (!m_committed.empty() && !is_local(m_committed)) return m_committed;
  if (!m_failed_address.empty()) return m_failed_address;
  return m_studio_url;
}

}  // namespace orvanto::platform::gtk
