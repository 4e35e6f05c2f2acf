/*
 * Connects the web view's engine signals to static handlers and forwards each one to the window's
 * parts. The constructor passes `this` as each handler's user data, and every handler casts it
 * back to reach the stored `Parts` references. The handlers' return values tell the engine whether
 * the event was taken care of: a policy decision is made here or left to the engine's default, and
 * a failed load or a dialog is either kept from the engine or handed back to it. Navigations and
 * new-window requests first go through the builder's hooks, with any exception counted as a
 * refusal.
 */
#include "gtk/page_view.h"

#include <string_view>

#include "gtk/downloads.h"
#include "gtk/first_look.h"
#include "gtk/page_life.h"
#include "gtk/permissions.h"
#include "gtk/recovery.h"
#include "gtk/script_dialogs.h"

namespace orvanto::gtk {

namespace {

// Only the engine's user-gesture flag counts as a user gesture; every other action, a link
// followed from script included, counts as a script.
platform::Gesture gesture_of(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) ? platform::Gesture::User : platform::Gesture::Script;
}

}  // namespace

// Each connection carries `this` as its data, and every handler below relies on that pointer to
// find the parts.
PageView::PageView(WebKitWebView* view, Parts parts) : m_parts(parts) {
  m_connections.connect<&PageView::on_decide_policy>(view, "decide-policy", this);
  m_connections.connect<&PageView::on_create>(view, "create", this);
  m_connections.connect<&PageView::on_load_changed>(view, "load-changed", this);
  m_connections.connect<&PageView::on_load_failed>(view, "load-failed", this);
  m_connections.connect<&PageView::on_load_failed_with_tls_errors>(view, "load-failed-with-tls-errors", this);
  m_connections.connect<&PageView::on_responsive_changed>(view, "notify::is-web-process-responsive", this);
  m_connections.connect<&PageView::on_web_process_terminated>(view, "web-process-terminated", this);
  m_connections.connect<&PageView::on_script_dialog>(view, "script-dialog", this);
  m_connections.connect<&PageView::on_permission_request>(view, "permission-request", this);
}

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  const Parts& parts = static_cast<PageView*>(data)->m_parts;
  // Response decisions, and any other type, keep the engine's own handling because FALSE leaves
  // the decision unmade here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the engine's default
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without an address is passed on as an empty URL, so the hooks always get a valid
  // view.
  std::string_view url = uri != nullptr ? uri : "";
  const platform::Gesture gesture = gesture_of(action);
  // A hook that throws refuses the navigation.
  const bool use = no_throw(false, [&] {
    // Downloads hear of every navigation and new-window action first, including the ones that are
    // refused after.
    parts.downloads.navigation_requested(url, gesture);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      if (parts.builder.on_new_window) parts.builder.on_new_window(url, gesture);
      // A new-window action is always ignored, whatever its hook does; the hook only hears of it.
      return false;
    }
    // With no navigation hook set, every navigation is used.
    return !parts.builder.on_navigation || parts.builder.on_navigation(url, gesture);
  });
  // Only a used navigation action reaches recovery; a refused one, or any new-window action, never
  // does.
  if (use && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) parts.recovery.navigation_allowed(action);
  if (use) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  // TRUE because `use` or `ignore` has already settled the decision.
  return TRUE;
}

GtkWidget* PageView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // Links with a target of their own were refused by the policy decision already; a script's request for a new
  // window arrives here only. Either way no window is ever created.
  const Parts& parts = static_cast<PageView*>(data)->m_parts;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (parts.builder.on_new_window) parts.builder.on_new_window(uri != nullptr ? uri : "", gesture_of(action));
  return nullptr;
}

void PageView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  const Parts& parts = static_cast<PageView*>(data)->m_parts;
  parts.permissions.load_changed(event);
  parts.first_look.load_changed(event);
  parts.recovery.load_changed(event);
  parts.page_life.load_changed(event);
  // Only the commit carries the document's address; the view's current URI then belongs to the new
  // document, or is empty when the engine has none.
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    parts.dialogs.document_committed(uri != nullptr ? uri : "");
  }
}

// First look hears of every failure; TRUE from recovery keeps the engine's own error page away,
// and FALSE lets it show.
gboolean PageView::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
  const Parts& parts = static_cast<PageView*>(data)->m_parts;
  parts.first_look.load_failed();
  return parts.recovery.load_failed(uri, error) ? TRUE : FALSE;
}

gboolean PageView::on_load_failed_with_tls_errors(WebKitWebView*, const char* uri, GTlsCertificate*,
                                                  GTlsCertificateFlags errors, gpointer data) {
  // Answered as `on_load_failed`: TRUE when recovery took care of the certificate failure.
  return static_cast<PageView*>(data)->m_parts.recovery.tls_failed(uri, errors) ? TRUE : FALSE;
}

void PageView::on_responsive_changed(WebKitWebView*, GParamSpec*, gpointer data) {
  static_cast<PageView*>(data)->m_parts.recovery.responsiveness_changed();
}

void PageView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  const Parts& parts = static_cast<PageView*>(data)->m_parts;
  parts.permissions.process_ended();
  parts.recovery.process_ended(reason);
  parts.dialogs.process_ended();
}

gboolean PageView::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  static_cast<PageView*>(data)->m_parts.dialogs.script_dialog(dialog);
  // Always TRUE, so the engine never shows a dialog of its own.
  return TRUE;  // the window's own dialog, or answered as dismissed
}

gboolean PageView::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  static_cast<PageView*>(data)->m_parts.permissions.request(view, request);
  // TRUE because permissions has already allowed or denied the request before this returns.
  return TRUE;
}

}  // namespace orvanto::gtk
