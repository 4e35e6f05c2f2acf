#include "gtk/permissions.h"

#include <utility>

#include "base/no_throw.h"
#include "shell/permissions.h"

namespace orvanto::gtk {

namespace {

using shell::PermissionAnswer;
using shell::PermissionKind;

constexpr const char* WORLD = "orvanto-frames";
constexpr const char* HANDLER = "orvantoPressedFrame";

// Runs in every frame, beside the page's scripts but out of their reach. Reports the frame's origin ("null" for
// an opaque one) at each press of a pointer button or a key that the user made (a page cannot make a trusted
// event; a focus event it can, through focus()), before the page's own handlers of that press run: the report
// reaches the shell before any request that the press lets the frame make. A short message per press, none
// per frame of the 3D view.
constexpr const char* PRESS_SCRIPT = R"js((() => {
  const handler = window.webkit.messageHandlers.orvantoPressedFrame;
  const tell = (event) => { if (event.isTrusted && !event.repeat) handler.postMessage(String(self.origin)); };
  window.addEventListener('pointerdown', tell, true);
  window.addEventListener('keydown', tell, true);
})();)js";

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
  return PermissionKind::Other;
}

}  // namespace

PermissionGate::PermissionGate(WebKitWebView* view, WebKitUserContentManager* content, std::string studio_url)
    : m_view(hold(view)), m_content(hold(content)), m_studio_url(std::move(studio_url)) {
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new_for_world(PRESS_SCRIPT, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD, nullptr, nullptr);
  webkit_user_content_manager_add_script(m_content.get(), script);
  webkit_user_content_manager_register_script_message_handler_in_world(m_content.get(), HANDLER, WORLD);
  std::string signal = std::string("script-message-received::") + HANDLER;
  g_signal_connect(m_content.get(), signal.c_str(), G_CALLBACK(on_frame_pressed), this);
  g_signal_connect(m_view.get(), "permission-request", G_CALLBACK(on_permission_request), this);
}

PermissionGate::~PermissionGate() {
  g_signal_handlers_disconnect_by_data(m_content.get(), this);
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
}

void PermissionGate::on_frame_pressed(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<PermissionGate*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  g_autofree char* origin = jsc_value_to_string(value);
  self->m_pressed_origin = origin != nullptr ? origin : "";
}

gboolean PermissionGate::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<PermissionGate*>(data);
  const PermissionAnswer answer = no_throw(PermissionAnswer::Deny, [&] {
    const char* uri = webkit_web_view_get_uri(view);
    return shell::decide_permission(
        kind_of(request), shell::asking_page(self->m_pressed_origin, uri != nullptr ? uri : ""), self->m_studio_url);
  });
  if (answer == PermissionAnswer::Grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace orvanto::gtk
