/*
 * Supplies the numbers of the window-drawn first look: the light or dark palette from the
 * desktop's GTK settings, the logo's lift from elapsed time through a CSS ease-in-out curve, the
 * gradient circle, and when the look ends. FirstLookEnd keeps only whether the latest load failed,
 * so a finished load after a failure waits for a paint.
 */
#include "shell/first_look.h"

#include <algorithm>
#include <cmath>

namespace orvanto::shell::first_look {

namespace {

// CSS `ease-in-out`: cubic-bezier(0.42, 0, 0.58, 1), progress in time `x` to progress in value.
double ease_in_out(double x) {
  constexpr double X1 = 0.42;
  constexpr double X2 = 0.58;
  auto bezier = [](double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  // x(t) rises monotonically from 0 to 1: halving finds t to well below a pixel's worth.
  double low = 0;
  double high = 1;
  // Thirty-two halvings narrow the curve parameter t to 2^-32 of its range; the y curve, with
  // control values 0 and 1, then turns that t into the eased value.
  for (int i = 0; i < 32; ++i) {
    const double middle = (low + high) / 2;
    (bezier(middle, X1, X2) < x ? low : high) = middle;
  }
  return bezier((low + high) / 2, 0, 1);
}

}  // namespace

Theme desktop_theme(bool prefers_dark, std::string_view theme_name, std::string_view theme_variable) {
  auto dark_variant = [](std::string_view name) {
    // The name needs at least the five characters of "-dark"; the separator may be "-" or ":", and
    // the name's letters are lowered, so "Adwaita-DARK" counts.
    if (name.size() < 5) return false;
    std::string_view end = name.substr(name.size() - 5);
    if (end[0] != '-' && end[0] != ':') return false;
    end.remove_prefix(1);
    return std::ranges::equal(end, std::string_view("dark"),
                              [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
  };
  const bool dark = prefers_dark || dark_variant(theme_name) || dark_variant(theme_variable);
  return dark ? Theme::Dark : Theme::Light;
}

const Palette& palette(Theme theme) {
  return theme == Theme::Dark ? DARK : LIGHT;
}

double logo_lift(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return 0;
  // At 0.4 s of a 1.6 s period the phase is 0.25, the rising half at x 0.5, where ease-in-out
  // gives 0.5: the logo is lifted 4 of 8.
  const double phase = std::fmod(seconds, LOGO_BOB_PERIOD) / LOGO_BOB_PERIOD;
  const double rising = phase < 0.5 ? ease_in_out(phase * 2) : 1 - ease_in_out(phase * 2 - 1);
  return LOGO_BOB * rising;
}

GradientCircle gradient_circle(double width, double height) {
  const double x = width * 0.5;
  const double y = height * 0.35;
  // For 800×600 the centre is (400, 210), dx 400 and dy 390, so the radius reaches the farthest
  // corner.
  const double dx = std::max(x, width - x);
  const double dy = std::max(y, height - y);
  return {.x = x, .y = y, .radius = std::hypot(dx, dy)};
}

FirstLookStep FirstLookEnd::on(PageEvent event) {
  switch (event) {
    case PageEvent::LoadStarted:
      m_failed = false;
      return FirstLookStep::Keep;
    case PageEvent::LoadFailed:
      m_failed = true;
      return FirstLookStep::Keep;
    case PageEvent::LoadFinished:
      return m_failed ? FirstLookStep::Keep : FirstLookStep::EndLater;
    case PageEvent::Painted:
      return FirstLookStep::End;
  }
  return FirstLookStep::Keep;
}

}  // namespace orvanto::shell::first_look
