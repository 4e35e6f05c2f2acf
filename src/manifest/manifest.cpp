/*
 * Builds the application manifest: one main window that opens the studio page on the configured
 * host, plus the permission table for the program's commands. A failure in either part comes back
 * as an error that names the part.
 */
#include "manifest/manifest.h"

#include <utility>

#include "manifest/url.h"
#include "orvanto/config.h"

namespace orvanto::manifest {

namespace {

constexpr std::string_view PRODUCT_NAME = "Orvanto Studio";
constexpr std::string_view IDENTIFIER = "com.orvanto.studio";
constexpr std::string_view STUDIO_PAGE_PATH = "/my-studio/";

Result<WindowDefinition> main_window_definition() {
  WindowDefinition window;
  window.label = MAIN_WINDOW_LABEL;
  // The studio page URL must pass normalization, or the whole window definition fails.
  window.start_url = TRY(normalize_url(studio_page_url()));
  window.start_url_external = true;
  window.title = PRODUCT_NAME;
  window.inner_size = {.width = 1440, .height = 900};
  window.min_inner_size = LogicalSize{.width = 820, .height = 560};
  window.center = true;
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

Result<Manifest> build_application_manifest(const assets::AssetSet& assets, Icon default_window_icon,
                                            const ProgramCommands& commands) {
  auto window = main_window_definition();
  if (!window) return fail("the main window's start URL: " + window.error());
  auto permissions = program_permission_table(commands);
  if (!permissions) return fail("the command permission table: " + permissions.error());

  Manifest manifest;
  manifest.identifier = IDENTIFIER;
  manifest.windows.push_back(std::move(*window));
  manifest.permissions = std::move(*permissions);
  // The manifest keeps only the address of the asset set, so the set must outlive the manifest.
  manifest.assets = &assets;
  manifest.default_window_icon = default_window_icon;
  return manifest;
}

}  // namespace orvanto::manifest
