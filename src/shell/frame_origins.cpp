/*
 * Tracks documents of non-studio origin by their reported names. Studio documents are ignored, and
 * the set is capped; once it overflows, the page counts as holding other frames until clear.
 */
#include "shell/frame_origins.h"

#include "shell/permissions.h"

namespace orvanto::shell {

void FrameOrigins::shown(std::string_view document, std::string_view origin) {
  if (is_studio_origin(origin, m_studio_url)) return;
  if (m_others.size() >= MAX_DOCUMENTS) {
    m_overflow = true;
    return;
  }
  m_others.emplace(document);
}

void FrameOrigins::hidden(std::string_view document) {
  auto it = m_others.find(document);
  if (it != m_others.end()) m_others.erase(it);
}

void FrameOrigins::clear() {
  m_others.clear();
  m_overflow = false;
}

OtherFrames FrameOrigins::other_frames() const {
  return m_others.empty() && !m_overflow ? OtherFrames::Absent : OtherFrames::Present;
}

}  // namespace orvanto::shell
