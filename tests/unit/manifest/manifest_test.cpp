#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <array>

#include "assets/asset_set.h"
#include "export/commands.h"
#include "orvanto/config.h"

namespace orvanto::manifest {
namespace {

// The manifest only keeps the address of the asset set and the icon's pixels.
const assets::AssetSet EMPTY_ASSETS({}, {});
constexpr std::array<std::uint8_t, 4> ONE_PIXEL = {1, 2, 3, 4};

Manifest build() {
  auto manifest = build_application_manifest(EMPTY_ASSETS, Icon{.width = 1, .height = 1, .rgba = ONE_PIXEL},
                                             {.own = reports::export_command_names()});
  EXPECT_TRUE(manifest.has_value()) << manifest.error();
  return manifest.has_value() ? std::move(*manifest) : Manifest{};
}

TEST(Manifest, StudioPageUrlIsTheStudioHostsMyStudioPath) {
  std::string origin = studio_origin();
  EXPECT_EQ(studio_page_url(), origin + "/my-studio/");
  std::string expected_origin = "https://" + std::string(config::STUDIO_HOST);
  if (!config::STUDIO_PORT.empty()) expected_origin += ":" + std::string(config::STUDIO_PORT);
  EXPECT_EQ(origin, expected_origin);
}

TEST(Manifest, TheMainWindowStartsOnTheStudioPage) {
  Manifest manifest = build();
  ASSERT_EQ(manifest.windows.size(), 1u);
  EXPECT_EQ(manifest.windows[0].label, MAIN_WINDOW_LABEL);  // the label that every grant names
  EXPECT_EQ(manifest.windows[0].start_url, studio_page_url());
  EXPECT_TRUE(manifest.windows[0].start_url_external);
  EXPECT_EQ(manifest.assets, &EMPTY_ASSETS);
  EXPECT_EQ(manifest.default_window_icon.rgba.data(), ONE_PIXEL.data());
}

TEST(Manifest, CarriesTheProgramsPermissionTable) {
  Manifest manifest = build();
  CallContext studio{.window_label = "main", .webview_label = "main", .page = {PageOrigin::Remote, ""}};
  std::string page = studio_page_url();
  studio.page.url = page;
  EXPECT_TRUE(manifest.permissions.allows("begin_report_export", studio));
  EXPECT_FALSE(manifest.permissions.allows("window:title", studio));
}

}  // namespace
}  // namespace orvanto::manifest
