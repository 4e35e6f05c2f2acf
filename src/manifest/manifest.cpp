#include "manifest/manifest.h"

#include <utility>

#include "manifest/program_permissions.h"
#include "manifest/texts.h"
#include "manifest/url.h"
#include "orvanto/config.h"

namespace orvanto::manifest {

namespace {

constexpr std::string_view PRODUCT_NAME = "Orvanto Studio";
constexpr std::string_view VERSION = "0.1.4";
constexpr std::string_view IDENTIFIER = "com.orvanto.studio";
constexpr std::string_view PACKAGE_NAME = "orvanto-studio";
constexpr std::string_view FRONTEND_DIST = "../loading";
constexpr std::string_view STUDIO_PAGE_PATH = "/my-studio/";

Result<WindowDefinition> main_window_definition() {
  auto start_url = normalize_url(studio_page_url());
  if (!start_url) return fail(std::move(start_url.error()));
  WindowDefinition window;
  window.label = MAIN_WINDOW_LABEL;
  window.start_url = std::move(*start_url);
  window.start_url_external = true;
  // The setup step creates the window itself, with its scripts and navigation hooks.
  window.create_at_startup = false;
  window.title = PRODUCT_NAME;
  window.inner_size = {.width = 1440, .height = 900};
  window.min_inner_size = LogicalSize{.width = 820, .height = 560};
  window.max_inner_size = std::nullopt;
  window.center = true;
  // Files dragged onto the window are the page's business.
  window.drag_drop_handler = false;
  window.resizable = true;
  window.maximizable = true;
  window.minimizable = true;
  window.closable = true;
  window.fullscreen = false;
  window.maximized = false;
  window.transparent = false;
  window.focused = true;
  window.focusable = true;
  window.visible = true;
  window.decorated = true;
  window.shadow = true;
  window.devtools = std::nullopt;
  return window;
}

}  // namespace

std::string studio_origin() {
  std::string origin = "https://" + std::string(config::STUDIO_HOST);
  if (!config::STUDIO_PORT.empty()) origin += ":" + std::string(config::STUDIO_PORT);
  return origin;
}

std::string studio_page_url() {
  return studio_origin() + std::string(STUDIO_PAGE_PATH);
}

Result<Manifest> build_application_manifest(const assets::AssetSet& assets, Icon default_window_icon) {
  auto window = main_window_definition();
  if (!window) return fail("the main window's start URL: " + window.error());
  auto version = parse_semantic_version(VERSION);
  if (!version) return fail(std::move(version.error()));
  auto permissions = program_permission_table();
  if (!permissions) return fail("the command permission table: " + permissions.error());

  Manifest manifest;
  manifest.product_name = PRODUCT_NAME;
  manifest.version = VERSION;
  manifest.identifier = IDENTIFIER;
  manifest.windows.push_back(std::move(*window));
  manifest.security = SecuritySettings{};  // no policy, no headers, nothing frozen
  manifest.permissions = std::move(*permissions);
  manifest.frontend_dist = FRONTEND_DIST;
  manifest.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
  manifest.package = PackageInfo{.name = std::string(PRODUCT_NAME),
                                 .version = std::move(*version),
                                 .authors = "",
                                 .description = std::string(PACKAGE_DESCRIPTION),
                                 .package_name = std::string(PACKAGE_NAME)};
  manifest.assets = &assets;
  manifest.default_window_icon = default_window_icon;
  return manifest;
}

}  // namespace orvanto::manifest
