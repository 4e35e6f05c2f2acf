#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/icon.h"
#include "base/result.h"
#include "manifest/permissions.h"
#include "manifest/program_permissions.h"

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
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool center = false;
};

struct Manifest {
  std::string identifier;
  std::vector<WindowDefinition> windows;  // the first is the main window's
  PermissionTable permissions;
  const assets::AssetSet* assets = nullptr;
  Icon default_window_icon;
};

// The studio page URL, "https://" HOST [":" PORT] "/my-studio/", and its origin, from the build settings.
std::string studio_page_url();
std::string studio_origin();

// Fills the manifest with the program's constants, the permission table over `commands`, and attaches `assets`
// (which must outlive the manifest) and the default window icon. Fails only when one of the constants that it
// parses (the studio page URL, the studio URL pattern) is malformed, which is a defect of the build.
Result<Manifest> build_application_manifest(const assets::AssetSet& assets, Icon default_window_icon,
                                            const ProgramCommands& commands);

}  // namespace orvanto::manifest
