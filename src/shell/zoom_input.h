#pragma once

#include <optional>
#include <string>

#include "shell/window_memory.h"

// Zoom by the wheel and the touchpad: Ctrl with the wheel and a pinch take the same steps as the zoom keys. A
// wheel's notch is one step; smooth scrolling (a touchpad, a free-spinning wheel) and a pinch add up their small
// moves until they make one.
namespace orvanto::shell {

class ZoomInput {
 public:
  // The smooth scroll that makes one step: a wheel's notch reports 1.
  static constexpr double SCROLL_PER_STEP = 1.0;
  // The change of the fingers' distance that makes one step: a tenth, about one zoom level.
  static constexpr double PINCH_PER_STEP = 1.1;

  // A notch of the wheel with Ctrl: up zooms in, down out; sideways none.
  enum class Notch { Up, Down, Left, Right };
  static std::optional<ZoomStep> notch(Notch notch);

  // A smooth scroll with Ctrl by `dy` (negative: up, towards zooming in). A turn of direction starts afresh, so a
  // remainder never holds back the first step the other way.
  std::optional<ZoomStep> scroll(double dy);
  // The smooth scroll ended (the fingers left the touchpad).
  void scroll_ended() { m_scrolled = 0; }

  // A pinch began, or its fingers now lie `scale` times as far apart as when it began.
  void pinch_began() { m_pinch_base = 1.0; }
  std::optional<ZoomStep> pinch(double scale);

 private:
  double m_scrolled = 0;
  double m_pinch_base = 1.0;
};

// The zoom level as the indicator over the page shows it: "110 %".
std::string zoom_label(double level);

}  // namespace orvanto::shell
