#pragma once

#include "gtk/compat.h"

#include <string>

#include "gtk/signals.h"
#include "shell/frame_origins.h"
#include "shell/permissions.h"

// Applies the studio's permission policy (shell/permissions.h) to the engine's permission requests.
namespace orvanto::gtk {

// Answers every permission request of a view's pages at once, without asking the user: pointer lock,
// notifications and clipboard reading for the studio page (the origin of `studio_url`), nothing for any other
// origin. The engine says which view asks, not which frame: a request is judged by the origin of the frame in
// which the user last pressed a pointer button or a key (these requests need the user's gesture in the asking
// frame), the main frame until then. A small script in every frame, in a script world of its own, reports it.
// Pointer lock and clipboard reading need more: while the page holds any frame of another origin, that frame may
// be the one that asks, inside the user's press on the studio, so they are refused. The same world's scripts
// report each document of the page with its origin, and when it goes; a new top document or a new page process
// starts afresh.
class PermissionGate {
 public:
  PermissionGate(WebKitUserContentManager* content, std::string studio_url);
  ~PermissionGate();
  PermissionGate(const PermissionGate&) = delete;
  PermissionGate& operator=(const PermissionGate&) = delete;

  // The page's documents of other origins, as the frames' scripts report them.
  const shell::FrameOrigins& frames() const { return m_frames; }

  // From the page view: the view's loads, its page process ending, and a permission request, answered at once.
  void load_changed(WebKitLoadEvent event);
  void process_ended();
  void request(WebKitWebView* view, WebKitPermissionRequest* request);

 private:
  static void on_frame_pressed(WebKitUserContentManager* content, compat::ScriptMessage* message, gpointer self);
  static void on_frame_shown(WebKitUserContentManager* content, compat::ScriptMessage* message, gpointer self);

  Connections m_connections;
  std::string m_studio_url;
  std::string m_pressed_origin;  // empty: no frame reported yet
  shell::FrameOrigins m_frames;
};

}  // namespace orvanto::gtk
