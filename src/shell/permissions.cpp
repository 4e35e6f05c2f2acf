/*
 * Decides the engine's permission requests by origin. `decide_permission` grants a request only to
 * the studio's origin, as judged by `is_studio_origin`. That check compares the scheme, host and
 * port that `manifest::split_url` gives for both addresses. `asking_page` picks which address is
 * judged.
 */
#include "shell/permissions.h"

#include "manifest/url.h"

namespace orvanto::shell {

bool is_studio_origin(std::string_view page_url, std::string_view studio_url) {
  auto page = manifest::split_url(page_url);
  auto studio = manifest::split_url(studio_url);
  // If either text fails to split, nothing matches, so an unparsable studio address makes every
  // request denied.
  if (!page.has_value() || !studio.has_value()) return false;
  // An origin of a web address only: schemes without an authority (data:, about:, blob:) are opaque.
  if (page->host.empty()) return false;
  return page->scheme == studio->scheme && page->host == studio->host && page->port == studio->port;
}

std::string_view asking_page(std::string_view pressed_origin, std::string_view view_url) {
  // An empty pressed origin means no key or button press was reported, so the view's page address
  // is judged instead.
  return pressed_origin.empty() ? view_url : pressed_origin;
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
