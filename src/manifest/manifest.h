#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "manifest/permissions.h"
#include "manifest/semantic_version.h"

namespace orvanto::assets {
class AssetSet;
}

namespace orvanto::manifest {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// One window of the application as the shell creates it. Fields that the program does not set keep the
// shell's defaults; the values of the main window are those of `build_application_manifest`.
struct WindowDefinition {
  std::string label;
  std::string start_url;  // normalised; an external address or a page of the shell's local scheme
  bool start_url_external = false;
  bool create_at_startup = true;  // the main window is created by the setup step instead
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  bool center = false;
  bool drag_drop_handler = true;  // the shell intercepts drops over the web view
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool focused = true;
  bool focusable = true;
  bool visible = true;
  bool decorated = true;
  bool shadow = true;
  std::optional<bool> devtools;  // none: the shell's default
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// What the shell adds to the pages that it serves itself. Every member is off in this program.
struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::vector<std::pair<std::string, std::string>> headers;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
};

// A picture as straight (not premultiplied) RGBA bytes, rows top first.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

struct Manifest {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;  // the first is the main window's
  SecuritySettings security;
  PermissionTable permissions;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  PackageInfo package;
  const assets::AssetSet* assets = nullptr;
  Icon default_window_icon;
};

// The studio page URL, "https://" HOST [":" PORT] "/my-studio/", and its origin, from the build settings.
std::string studio_page_url();
std::string studio_origin();

// Fills the manifest with the program's constants and attaches `assets` (which must outlive the manifest) and the
// default window icon. Fails only when one of the constants that it parses (the studio page URL, the version,
// the studio URL pattern) is malformed, which is a defect of the build.
Result<Manifest> build_application_manifest(const assets::AssetSet& assets, Icon default_window_icon);

}  // namespace orvanto::manifest
