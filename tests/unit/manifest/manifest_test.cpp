#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "assets/asset_set.h"
#include "orvanto/config.h"

namespace orvanto::manifest {
namespace {

// The manifest only keeps the address of the asset set and the icon's pixels.
const assets::AssetSet EMPTY_ASSETS({}, {}, {});
constexpr std::array<std::uint8_t, 4> ONE_PIXEL = {1, 2, 3, 4};

Manifest build() {
  auto manifest = build_application_manifest(EMPTY_ASSETS, Icon{.width = 1, .height = 1, .rgba = ONE_PIXEL});
  EXPECT_TRUE(manifest.has_value()) << manifest.error();
  return manifest.has_value() ? std::move(*manifest) : Manifest{};
}

std::string text(bool value) {
  return value ? "yes" : "no";
}
std::string text(const LogicalSize& size) {
  std::ostringstream out;
  out << size.width << "x" << size.height;
  return out.str();
}
std::string text(const std::optional<LogicalSize>& size) {
  return size ? text(*size) : "none";
}
std::string text(const std::optional<bool>& value) {
  return value ? text(*value) : "none";
}

TEST(Manifest, StudioPageUrlIsTheStudioHostsMyStudioPath) {
  std::string origin = studio_origin();
  EXPECT_EQ(studio_page_url(), origin + "/my-studio/");
  std::string expected_origin = "https://" + std::string(config::STUDIO_HOST);
  if (!config::STUDIO_PORT.empty()) expected_origin += ":" + std::string(config::STUDIO_PORT);
  EXPECT_EQ(origin, expected_origin);
}

TEST(Manifest, IdentifiesTheApplication) {
  Manifest manifest = build();
  EXPECT_EQ(manifest.product_name, "Orvanto Studio");
  EXPECT_EQ(manifest.version, "0.1.4");
  EXPECT_EQ(manifest.identifier, "com.orvanto.studio");
  EXPECT_EQ(manifest.frontend_dist, "../loading");
  EXPECT_EQ(manifest.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  EXPECT_EQ(manifest.assets, &EMPTY_ASSETS);
  EXPECT_EQ(manifest.default_window_icon.rgba.data(), ONE_PIXEL.data());
}

TEST(Manifest, DefinesOnlyTheMainWindow) {
  Manifest manifest = build();
  ASSERT_EQ(manifest.windows.size(), 1u);
  const WindowDefinition& w = manifest.windows[0];
  struct Field {
    std::string_view name;
    std::string actual;
    std::string expected;
  };
  const Field fields[] = {
      {"label", w.label, "main"},                                 // the label every grant names
      {"start URL", w.start_url, studio_page_url()},              // the studio page itself, not the boot page
      {"external start URL", text(w.start_url_external), "yes"},  // loaded from the network
      {"created at start-up", text(w.create_at_startup), "no"},   // the setup step creates it
      {"title", w.title, "Orvanto Studio"},
      {"inner size", text(w.inner_size), "1440x900"},
      {"minimum inner size", text(w.min_inner_size), "820x560"},
      {"maximum inner size", text(w.max_inner_size), "none"},  // can grow without a limit of ours
      {"centred", text(w.center), "yes"},
      {"drop handling by the shell", text(w.drag_drop_handler), "no"},  // drops are left to the page
      {"resizable", text(w.resizable), "yes"},
      {"maximizable", text(w.maximizable), "yes"},
      {"minimizable", text(w.minimizable), "yes"},
      {"closable", text(w.closable), "yes"},
      {"full screen", text(w.fullscreen), "no"},
      {"maximized", text(w.maximized), "no"},
      {"transparent", text(w.transparent), "no"},
      {"focused", text(w.focused), "yes"},
      {"focusable", text(w.focusable), "yes"},
      {"visible", text(w.visible), "yes"},
      {"decorated", text(w.decorated), "yes"},
      {"shadow", text(w.shadow), "yes"},
      {"developer tools", text(w.devtools), "none"},  // the shell's default applies
  };
  for (const auto& f : fields)
    EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST(Manifest, PackageInformationCarriesTheParsedVersion) {
  Manifest manifest = build();
  EXPECT_EQ(manifest.package.name, "Orvanto Studio");
  EXPECT_EQ(manifest.package.version,
            (SemanticVersion{.major = 0, .minor = 1, .patch = 4, .pre_release = "", .build = ""}));
  EXPECT_EQ(manifest.package.authors, "");
  // An em dash (U+2014) and Cyrillic, byte for byte.
  EXPECT_EQ(manifest.package.description,
            "Orvanto Studio \xE2\x80\x94 \xD0\xB6\xD0\xB8\xD0\xB2\xD0\xBE\xD0\xB9 3D-\xD0\xBE\xD1\x84\xD0\xB8\xD1\x81 "
            "AI-\xD0\xB0\xD0\xB3\xD0\xB5\xD0\xBD\xD1\x82\xD0\xBE\xD0\xB2");
  EXPECT_EQ(manifest.package.package_name, "orvanto-studio");
}

TEST(Manifest, SecuritySettingsAreAllOff) {
  Manifest manifest = build();
  EXPECT_EQ(manifest.security.csp, std::nullopt);
  EXPECT_EQ(manifest.security.dev_csp, std::nullopt);
  EXPECT_TRUE(manifest.security.headers.empty());
  EXPECT_FALSE(manifest.security.freeze_prototype);
  EXPECT_FALSE(manifest.security.dangerous_disable_asset_csp_modification);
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
