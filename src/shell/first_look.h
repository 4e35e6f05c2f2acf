#pragma once

#include <cstdint>
#include <string_view>

// The first look: from the moment the window appears until the studio page has painted, the window shows the
// boot page's loading state (its warm background, the bobbing logo, the title and "Открываю офис…"), drawn by
// the window itself, because the web engine shows nothing until its page process has started and the studio
// has answered. These values are the boot page's own (loading/loading.css and index.html); the look ends, and
// everything it used goes, once the page has painted.
namespace orvanto::shell::first_look {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The boot page's colours: the page background is a radial gradient from `glow` in the centre to `background`;
// the logo and the title are in `ink`, the status line in `muted`.
struct Palette {
  Rgb background;
  Rgb glow;
  Rgb ink;
  Rgb muted;
};
// A warm near-white page, as on a light desktop.
inline constexpr Palette LIGHT{.background = {0xf4, 0xed, 0xe3},
                               .glow = {0xff, 0xfa, 0xf2},
                               .ink = {0x2d, 0x2a, 0x32},
                               .muted = {0x7a, 0x73, 0x80}};
// The same warmth at night (`prefers-color-scheme: dark` on the boot page).
inline constexpr Palette DARK{.background = {0x1e, 0x1b, 0x22},
                              .glow = {0x2e, 0x29, 0x30},
                              .ink = {0xee, 0xe8, 0xf0},
                              .muted = {0xa8, 0xa0, 0xae}};

// Whether the desktop's GTK theme is dark, as the engine itself judges `prefers-color-scheme`: the application
// prefers the dark variant (`gtk-application-prefer-dark-theme`), or the theme's name (`gtk-theme-name`) or the
// GTK_THEME variable (`theme_variable`, empty when unset) names a dark variant ("Adwaita-dark", "Adwaita:dark").
enum class Theme { Light, Dark };
Theme desktop_theme(bool prefers_dark, std::string_view theme_name, std::string_view theme_variable);

// The palette of the first look under `theme`.
const Palette& palette(Theme theme);

// The column in the middle of the window: the logo, the title, the status line, in CSS pixels.
inline constexpr std::string_view LOGO = "\U0001F3E2";  // office building
inline constexpr std::string_view TITLE = "Orvanto Studio";
inline constexpr double LOGO_SIZE = 64;
inline constexpr double TITLE_SIZE = 28;
inline constexpr double TITLE_MARGIN_TOP = 12;
inline constexpr double TITLE_MARGIN_BOTTOM = 6;
inline constexpr double STATUS_SIZE = 16;  // the page's default font size

// The logo rises by LOGO_BOB and sinks back once every LOGO_BOB_PERIOD seconds, easing in and out.
inline constexpr double LOGO_BOB = 8;
inline constexpr double LOGO_BOB_PERIOD = 1.6;

// How far the logo is lifted (0 to LOGO_BOB) `seconds` after the look appeared: the boot page's keyframes
// (the top at half the period) with the CSS `ease-in-out` curve on each half.
double logo_lift(double seconds);

// The circle of the background gradient for a `width`×`height` area: the centre at half the width and 35 % of
// the height, the radius reaching the farthest corner (CSS `circle at 50% 35%`).
struct GradientCircle {
  double x = 0;
  double y = 0;
  double radius = 0;
};
GradientCircle gradient_circle(double width, double height);

// What the web view reports while the first look is up, and what the look does then.
enum class PageEvent {
  LoadStarted,
  LoadFailed,    // the failure screen follows, and ends the look once it has painted
  LoadFinished,  // a finished load that did not fail paints in a moment
  Painted,       // the document's first frame after its content was parsed
};
enum class FirstLookStep {
  Keep,
  End,
  // Ends after FALLBACK_SECONDS unless a paint ends it first: for a page whose report never comes (its
  // animation frames do not run), so that the look never stays over a loaded studio.
  EndLater,
};
inline constexpr unsigned FALLBACK_SECONDS = 3;

class FirstLookEnd {
 public:
  FirstLookStep on(PageEvent event);

 private:
  bool m_failed = false;
};

}  // namespace orvanto::shell::first_look
