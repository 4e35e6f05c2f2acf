#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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

// Whether the page holds a frame of another origin than the studio's, anywhere in its tree.
enum class OtherFrames { Absent, Present };

// The documents of another origin than the studio's in the window's page, as a small script in every frame
// reports them: the engine's permission request does not say which frame asks, and any script of the page may
// run inside the user's press on the studio (a handler of the press, a message that the studio posts from it,
// a blur as the focus leaves a frame), so a grant that needs the user's gesture is certain only while no frame
// of another origin is there at all. A document that is never reported gone stays counted: it only refuses.
class FrameOrigins {
 public:
  // More documents than this at once count as another origin, whatever they reported.
  static constexpr std::size_t MAX_DOCUMENTS = 4096;

  explicit FrameOrigins(std::string studio_url) : m_studio_url(std::move(studio_url)) {}

  // The document `document` (a name that its frame's script chose) of `origin` (a serialised origin, "null" for
  // an opaque one) was loaded into the page, or came back from the back-forward cache.
  void shown(std::string_view document, std::string_view origin);
  // The document left the page, or went into the back-forward cache.
  void hidden(std::string_view document);
  // The page's process ended, and every document with it.
  void clear();

  OtherFrames other_frames() const;

 private:
  std::string m_studio_url;
  std::set<std::string, std::less<>> m_others;  // documents of another origin
  bool m_overflow = false;                      // until `clear`
};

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
