#pragma once

#include <string_view>

#include "shell/frame_origins.h"

// Which of the engine's permission requests the window grants. The studio page may lock the pointer (mouse-look
// in the 3D office), show notifications and read the clipboard from a click; every other page, and every other
// kind of request (location, camera and microphone, device lists, media keys, storage access), is refused
// without asking the user.
namespace orvanto::shell {

enum class PermissionKind {
  PointerLock,
  Notifications,
  ClipboardRead,
  Other,  // anything else the engine may ask about, now or in a later version
};

enum class PermissionAnswer { Grant, Deny };

// Whether `page_url` has the origin of `studio_url`: the same scheme, host and port (a default port written out
// or left away alike). A text that is no absolute URL has no origin and never matches.
bool is_studio_origin(std::string_view page_url, std::string_view studio_url);

// The page that asks for a permission: the origin of the frame that the user last pressed a key or button in
// (the page script reports it), or the address of the view's page while none was pressed.
std::string_view asking_page(std::string_view pressed_origin, std::string_view view_url);

// Answers a request of kind `kind` from the page at `page_url`, where the studio page's address is `studio_url`.
// Pointer lock and clipboard reading are refused while `others` says that the page holds a frame of another
// origin, which might be the one that asks.
PermissionAnswer decide_permission(PermissionKind kind, std::string_view page_url, std::string_view studio_url,
                                   OtherFrames others);

}  // namespace orvanto::shell
