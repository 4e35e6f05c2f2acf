#include "shell/permissions.h"

#include "manifest/url.h"

namespace orvanto::shell {

bool is_studio_origin(std::string_view page_url, std::string_view studio_url) {
  auto page = manifest::split_url(page_url);
  auto studio = manifest::split_url(studio_url);
  if (!page.has_value() || !studio.has_value()) return false;
  // An origin of a web address only: schemes without an authority (data:, about:, blob:) are opaque.
  if (page->host.empty()) return false;
  return page->scheme == studio->scheme && page->host == studio->host && page->port == studio->port;
}

std::string_view asking_page(std::string_view pressed_origin, std::string_view view_url) {
  return pressed_origin.empty() ? view_url : pressed_origin;
}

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

PermissionAnswer decide_permission(PermissionKind kind, std::string_view page_url, std::string_view studio_url,
                                   OtherFrames others) {
  switch (kind) {
    case PermissionKind::PointerLock:
    case PermissionKind::ClipboardRead:
      if (others == OtherFrames::Present) return PermissionAnswer::Deny;
      return is_studio_origin(page_url, studio_url) ? PermissionAnswer::Grant : PermissionAnswer::Deny;
    case PermissionKind::Notifications:
      return is_studio_origin(page_url, studio_url) ? PermissionAnswer::Grant : PermissionAnswer::Deny;
    case PermissionKind::Other:
      return PermissionAnswer::Deny;
  }
  return PermissionAnswer::Deny;
}

}  // namespace orvanto::shell
