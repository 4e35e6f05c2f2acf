/*
 * Turns wheel notches, smooth scroll deltas and pinch scales into single zoom steps. Between
 * events, scroll keeps a running sum and pinch keeps a base scale. zoom_label formats a level as a
 * rounded percentage.
 */
#include "shell/zoom_input.h"

#include <cmath>

namespace orvanto::shell {

std::optional<ZoomStep> ZoomInput::notch(Notch notch) {
  switch (notch) {
    case Notch::Up:
      return ZoomStep::In;
    case Notch::Down:
      return ZoomStep::Out;
    case Notch::Left:
    case Notch::Right:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ZoomStep> ZoomInput::scroll(double dy) {
  if (!std::isfinite(dy) || dy == 0) return std::nullopt;
  // A sum left over in the other direction is dropped first: after 0.6 down, a scroll of -0.3
  // leaves -0.3, not 0.3.
  if ((dy < 0) != (m_scrolled < 0)) m_scrolled = 0;
  m_scrolled += dy;
  if (std::abs(m_scrolled) < SCROLL_PER_STEP) return std::nullopt;
  // One step per event: a burst of scrolling does not leap over levels the user would have seen.
  const ZoomStep step = m_scrolled < 0 ? ZoomStep::In : ZoomStep::Out;
  m_scrolled = 0;
  return step;
}

std::optional<ZoomStep> ZoomInput::pinch(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  // With a base of 1.0, a scale of 1.1 steps in and becomes the base, so the next step in needs
  // about 1.21 and the next step out about 1.0.
  if (scale >= m_pinch_base * PINCH_PER_STEP) {
    m_pinch_base = scale;
    return ZoomStep::In;
  }
  if (scale <= m_pinch_base / PINCH_PER_STEP) {
    m_pinch_base = scale;
    return ZoomStep::Out;
  }
  return std::nullopt;
}

std::string zoom_label(double level) {
  // A non-finite or negative level shows as "100 %".
  if (!std::isfinite(level) || level < 0) level = 1.0;
  return std::to_string(static_cast<long>(std::lround(level * 100))) + " %";
}

}  // namespace orvanto::shell
