#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

// Which documents of other origins than the studio's the window's page holds. The engine's permission requests
// and downloads do not say which frame made them, and any script of the page may run inside the user's press on
// the studio, so the grants that need the user's gesture, and the downloads that any document can make, are
// certain only while no document of another origin is there at all.
namespace orvanto::shell {

// Whether the page holds a frame of another origin than the studio's, anywhere in its tree.
enum class OtherFrames { Absent, Present };

// The documents of another origin in the page, as a small script in every frame reports them: shown when the
// document is loaded or comes back from the back-forward cache, hidden when the engine unloads it or puts it
// into the cache. The reports come only from events that the engine made, never from ones that a page
// dispatched: a document that is still there cannot talk its way out. A document that is never reported gone
// stays counted: it only refuses.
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
  // A new top document, or the page's process ended: every document went with the old one.
  void clear();

  OtherFrames other_frames() const;

 private:
  std::string m_studio_url;
  std::set<std::string, std::less<>> m_others;  // documents of another origin
  bool m_overflow = false;                      // until `clear`
};

}  // namespace orvanto::shell
