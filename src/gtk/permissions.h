#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "gtk/gobject_ptr.h"

// Applies the studio's permission policy (shell/permissions.h) to the engine's permission requests.
namespace orvanto::gtk {

// Answers every permission request of a view's pages at once, without asking the user: pointer lock,
// notifications and clipboard reading for the studio page (the origin of `studio_url`), nothing for any other
// origin. The engine says which view asks, not which frame: a request is judged by the origin of the frame in
// which the user last pressed a pointer button or a key (these requests need the user's gesture in the asking
// frame), the main frame until then. A small script in every frame, in a script world of its own, reports it.
class PermissionGate {
 public:
  PermissionGate(WebKitWebView* view, WebKitUserContentManager* content, std::string studio_url);
  ~PermissionGate();
  PermissionGate(const PermissionGate&) = delete;
  PermissionGate& operator=(const PermissionGate&) = delete;

 private:
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static void on_frame_pressed(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer self);

  GObjectPtr<WebKitWebView> m_view;  // both held, so that the handlers can be disconnected
  GObjectPtr<WebKitUserContentManager> m_content;
  std::string m_studio_url;
  std::string m_pressed_origin;  // empty: no frame reported yet
};

}  // namespace orvanto::gtk
