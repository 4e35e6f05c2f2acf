#include "gtk/permissions.h"

#include <utility>

#include "base/no_throw.h"
#include "gtk/page_scripts.h"
#include "shell/permissions.h"

namespace orvanto::gtk {

namespace {

using shell::PermissionAnswer;
using shell::PermissionKind;

// The world of pressed_frame.js and frame_origin.js (page_scripts.h), and the handlers that they post to.
constexpr const char* WORLD = "orvanto-frames";
constexpr const char* HANDLER = "orvantoPressedFrame";
constexpr const char* FRAME_HANDLER = "orvantoFrame";

// A string member of a frame script's message, or an empty one.
std::string string_member(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) member = jsc_value_object_get_property(object, name);
  if (member == nullptr || !jsc_value_is_string(member)) return {};
  g_autofree char* text = jsc_value_to_string(member);
  return text != nullptr ? text : "";
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
  return PermissionKind::Other;
}

}  // namespace

PermissionGate::PermissionGate(WebKitUserContentManager* content, std::string studio_url)
    : m_studio_url(studio_url), m_frames(std::move(studio_url)) {
  for (std::string_view source : {FRAME_ORIGIN_SCRIPT, PRESSED_FRAME_SCRIPT}) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new_for_world(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }
  compat::register_message_handler(content, HANDLER, WORLD);
  compat::register_message_handler(content, FRAME_HANDLER, WORLD);
  std::string signal = std::string("script-message-received::") + HANDLER;
  m_connections.connect<&PermissionGate::on_frame_pressed>(content, signal.c_str(), this);
  std::string frame_signal = std::string("script-message-received::") + FRAME_HANDLER;
  m_connections.connect<&PermissionGate::on_frame_shown>(content, frame_signal.c_str(), this);
}

PermissionGate::~PermissionGate() = default;

void PermissionGate::on_frame_pressed(WebKitUserContentManager*, compat::ScriptMessage* message, gpointer data) {
  auto* self = static_cast<PermissionGate*>(data);
  JSCValue* value = compat::message_value(message);
  if (!jsc_value_is_string(value)) return;
  g_autofree char* origin = jsc_value_to_string(value);
  self->m_pressed_origin = origin != nullptr ? origin : "";
}

void PermissionGate::on_frame_shown(WebKitUserContentManager*, compat::ScriptMessage* message, gpointer data) {
  auto* self = static_cast<PermissionGate*>(data);
  no_throw([&] {
    JSCValue* value = compat::message_value(message);
    if (!jsc_value_is_object(value)) return;
    std::string document = string_member(value, "document");
    g_autoptr(JSCValue) shown = jsc_value_object_get_property(value, "shown");
    if (shown != nullptr && jsc_value_to_boolean(shown)) {
      self->m_frames.shown(document, string_member(value, "origin"));
    } else {
      self->m_frames.hidden(document);
    }
  });
}

// A new top document: the old one's frames are gone with it. The new document's frames report only after this,
// as the engine creates them while it parses the document, and its own report does not matter (it either is of
// the studio's origin, or it asks as another origin and is refused anyway).
void PermissionGate::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) m_frames.clear();
}

void PermissionGate::process_ended() {
  m_frames.clear();
}

void PermissionGate::request(WebKitWebView* view, WebKitPermissionRequest* request) {
  const PermissionAnswer answer = no_throw(PermissionAnswer::Deny, [&] {
    const char* uri = webkit_web_view_get_uri(view);
    return shell::decide_permission(kind_of(request), shell::asking_page(m_pressed_origin, uri != nullptr ? uri : ""),
                                    m_studio_url, m_frames.other_frames());
  });
  if (answer == PermissionAnswer::Grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace orvanto::gtk
