#include "shell/first_look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "shell/texts.h"

namespace orvanto::shell::first_look {
namespace {

struct LiftCase {
  double seconds;
  double lift;
};
constexpr LiftCase LIFT_CASES[] = {
    {.seconds = 0, .lift = 0},        // at rest when it appears
    {.seconds = 0.2, .lift = 1.033},  // ease-in-out at a quarter of the rise: slow start (0.1292 of the way)
    {.seconds = 0.4, .lift = 4},      // the curve is symmetric: half way at half the time
    {.seconds = 0.6, .lift = 6.967},  // slow end
    {.seconds = 0.8, .lift = 8},      // the top, at half the period
    {.seconds = 1.2, .lift = 4},      // sinking back the same way
    {.seconds = 1.6, .lift = 0},      // one period
    {.seconds = 2.4, .lift = 8},      // and again
    {.seconds = -1, .lift = 0},       // a clock that went back
    {.seconds = NAN, .lift = 0},      // no clock
};

TEST(FirstLook, TheLogoBobsAsOnTheBootPage) {
  for (const auto& c : LIFT_CASES) {
    SCOPED_TRACE(c.seconds);
    EXPECT_NEAR(logo_lift(c.seconds), c.lift, 0.005);
  }
}

TEST(FirstLook, TheGradientReachesTheFarthestCorner) {
  // The centre is above the middle, so the bottom corners are the farthest.
  const auto circle = gradient_circle(1440, 900);
  EXPECT_DOUBLE_EQ(circle.x, 720);
  EXPECT_DOUBLE_EQ(circle.y, 315);
  EXPECT_DOUBLE_EQ(circle.radius, std::hypot(720.0, 585.0));
}

struct EndCase {
  const char* what;
  std::initializer_list<PageEvent> events;
  FirstLookStep last;
};
const EndCase END_CASES[] = {
    {"the studio painted", {PageEvent::LoadStarted, PageEvent::Painted}, FirstLookStep::End},
    // The load event comes before the first frame is on screen; a page that never reports its paint (an
    // animation frame that never comes) still ends the look a little later.
    {"a load finished", {PageEvent::LoadStarted, PageEvent::LoadFinished}, FirstLookStep::EndLater},
    {"a load finished and painted",
     {PageEvent::LoadStarted, PageEvent::LoadFinished, PageEvent::Painted},
     FirstLookStep::End},
    {"still loading", {PageEvent::LoadStarted}, FirstLookStep::Keep},
    // A failed load leaves the engine's blank page; the failure screen that follows ends the look.
    {"a failed load", {PageEvent::LoadStarted, PageEvent::LoadFailed, PageEvent::LoadFinished}, FirstLookStep::Keep},
    {"the failure screen loaded",
     {PageEvent::LoadStarted, PageEvent::LoadFailed, PageEvent::LoadFinished, PageEvent::LoadStarted,
      PageEvent::LoadFinished},
     FirstLookStep::EndLater},
    {"the failure screen painted",
     {PageEvent::LoadStarted, PageEvent::LoadFailed, PageEvent::LoadFinished, PageEvent::LoadStarted,
      PageEvent::Painted},
     FirstLookStep::End},
};

TEST(FirstLook, EndsOnceAPageHasPainted) {
  for (const auto& c : END_CASES) {
    SCOPED_TRACE(c.what);
    FirstLookEnd end;
    FirstLookStep step = FirstLookStep::Keep;
    for (PageEvent event : c.events)
      step = end.on(event);
    EXPECT_EQ(step, c.last);
  }
}

std::string read_boot_file(const char* name) {
  std::ifstream in(std::string(ORVANTO_LOADING_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string hex(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

TEST(FirstLook, DarkWhereTheEngineSeesADarkTheme) {
  struct Case {
    bool prefers_dark;
    std::string_view theme_name;
    std::string_view theme_variable;
    Theme theme;
  };
  constexpr Case cases[] = {
      {.prefers_dark = false, .theme_name = "Adwaita", .theme_variable = "", .theme = Theme::Light},
      {.prefers_dark = true, .theme_name = "Adwaita", .theme_variable = "", .theme = Theme::Dark},  // the setting
      {.prefers_dark = false, .theme_name = "Adwaita-dark", .theme_variable = "", .theme = Theme::Dark},
      {.prefers_dark = false, .theme_name = "Yaru-Dark", .theme_variable = "", .theme = Theme::Dark},  // any case
      {.prefers_dark = false, .theme_name = "Adwaita", .theme_variable = "Adwaita:dark", .theme = Theme::Dark},
      {.prefers_dark = false, .theme_name = "Adwaita", .theme_variable = "Adwaita", .theme = Theme::Light},
      // A name that only contains the word, or ends in it without the separator, is no dark variant.
      {.prefers_dark = false, .theme_name = "Darkwood", .theme_variable = "", .theme = Theme::Light},
      {.prefers_dark = false, .theme_name = "Nodark", .theme_variable = "", .theme = Theme::Light},
      {.prefers_dark = false, .theme_name = "dark", .theme_variable = "", .theme = Theme::Light},
      {.prefers_dark = false, .theme_name = "", .theme_variable = "", .theme = Theme::Light},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.theme_name) + " / " + std::string(c.theme_variable));
    EXPECT_EQ(desktop_theme(c.prefers_dark, c.theme_name, c.theme_variable), c.theme);
  }
  EXPECT_EQ(palette(Theme::Dark).background, DARK.background);
  EXPECT_EQ(palette(Theme::Light).background, LIGHT.background);
}

// The window draws what the boot page would show: a change to the page's look must reach the window's too.
TEST(FirstLook, LooksLikeTheBootPage) {
  const std::string css = read_boot_file("loading.css");
  const std::string html = read_boot_file("index.html");
  ASSERT_FALSE(css.empty());
  ASSERT_FALSE(html.empty());
  const std::string expected_css[] = {
      "radial-gradient(circle at 50% 35%, var(--glow), var(--bg))",
      "font-size: 64px",
      "font-size: 28px",
      "margin: 12px 0 6px",
      "animation: bob 1.6s ease-in-out infinite",
      "translateY(-8px)",
  };
  for (const auto& fragment : expected_css)
    EXPECT_NE(css.find(fragment), std::string::npos) << fragment;
  // Each palette's colours in their own block: the light one first, the dark one under its media query.
  const std::size_t dark_block = css.find("@media (prefers-color-scheme: dark)");
  ASSERT_NE(dark_block, std::string::npos);
  for (const auto& [palette, from, to] :
       {std::tuple{LIGHT, std::size_t{0}, dark_block}, std::tuple{DARK, dark_block, css.find('}', dark_block + 40)}}) {
    const std::string block = css.substr(from, to - from);
    for (const std::string& fragment : {"--bg: " + hex(palette.background), "--glow: " + hex(palette.glow),
                                        "--ink: " + hex(palette.ink), "--muted: " + hex(palette.muted)})
      EXPECT_NE(block.find(fragment), std::string::npos) << fragment;
  }
  EXPECT_EQ(LOGO_SIZE, 64);
  EXPECT_EQ(TITLE_SIZE, 28);
  EXPECT_EQ(TITLE_MARGIN_TOP, 12);
  EXPECT_EQ(TITLE_MARGIN_BOTTOM, 6);
  EXPECT_EQ(LOGO_BOB, 8);
  EXPECT_EQ(LOGO_BOB_PERIOD, 1.6);
  for (std::string_view text : {LOGO, TITLE, shell::texts::OPENING_OFFICE}) {
    EXPECT_NE(html.find(text), std::string_view::npos) << text;
  }
}

}  // namespace
}  // namespace orvanto::shell::first_look
