#pragma once

#include "gtk/engine.h"

#include "gtk/signals.h"
#include "platform/app.h"

namespace orvanto::gtk {

class FirstLook;
class PageLife;
class PermissionGate;
class Recovery;
class ScriptDialogs;
class Downloads;

// The web view's engine signals, each connected once, here, and handed to the window's parts in a fixed order:
//   decide-policy        the downloads (a link may start one), then the navigation hooks of the window builder,
//                        then recovery (whether an allowed navigation may be made again)
//   create               the new-window hook (no window is ever created)
//   load-changed         permissions (a new top document drops its frames), first look, recovery (which may load
//                        something else in answer), page life (a close that waits, the session client), then the
//                        script dialogs (the document that raises them)
//   load-failed          first look, then recovery, which answers whether it took care of the failure
//   load-failed-with-tls-errors, notify::is-web-process-responsive    recovery
//   web-process-terminated    permissions, recovery, then the script dialogs (a dialog that was up ends as gone,
//                        which page life hears from them)
//   script-dialog        the script dialogs, which tell page life of each one that comes up and goes
//   permission-request   permissions
// The parts' own widgets (message bars, dialogs, the find bar) and the view's single-purpose signals (context menu,
// file chooser, notifications, keys, drawing, zoom) stay with the part that has them.
class PageView {
 public:
  struct Parts {
    PermissionGate& permissions;
    FirstLook& first_look;
    Recovery& recovery;
    PageLife& page_life;
    ScriptDialogs& dialogs;
    Downloads& downloads;
    const platform::WindowBuilder& builder;
  };

  PageView(WebKitWebView* view, Parts parts);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error,
                                 gpointer self);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                                                 GTlsCertificateFlags errors, gpointer self);
  static void on_responsive_changed(WebKitWebView* view, GParamSpec* spec, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);

  Parts m_parts;
  Connections m_connections;  // last: undone before the parts' references go
};

}  // namespace orvanto::gtk
