/*
 * Tests how ZoomInput turns wheel notches, smooth-scroll deltas and pinch scales into zoom steps,
 * and how zoom_label prints a level as a percentage. Each case builds a fresh ZoomInput and feeds
 * its events in order, comparing the optional step each call returns. A scroll or pinch only steps
 * once its movement adds up to a whole step. scroll_ended and pinch_began reset what was gathered.
 */
#include "shell/zoom_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvanto::shell {
namespace {

using Steps = std::vector<std::optional<ZoomStep>>;
// NONE, IN and OUT keep each expected Steps list short enough to read as one row of answers.
constexpr auto NONE = std::nullopt;
constexpr auto IN = ZoomStep::In;
constexpr auto OUT = ZoomStep::Out;

TEST(ZoomInput, AWheelNotchIsOneStepUpInDownOut) {
  EXPECT_EQ(ZoomInput::notch(ZoomInput::Notch::Up), IN);
  EXPECT_EQ(ZoomInput::notch(ZoomInput::Notch::Down), OUT);
  EXPECT_EQ(ZoomInput::notch(ZoomInput::Notch::Left), NONE);
  EXPECT_EQ(ZoomInput::notch(ZoomInput::Notch::Right), NONE);
}

struct ScrollCase {
  const char* why;
  std::vector<double> moves;  // the smooth scroll's deltas, one event each
  Steps steps;                // what each event answers
};

// Negative deltas zoom in. In the touchpad case, four moves of -0.3 add up to -1.2 and pass a
// whole step on the fourth event, so IN appears there and not before.
TEST(ZoomInput, SmoothScrollingAddsUpToWholeSteps) {
  const ScrollCase cases[] = {
      {"a wheel's notch in smooth mode is one step", {-1.0, 1.0}, {IN, OUT}},
      {"a touchpad's small moves make a step together", {-0.3, -0.3, -0.3, -0.3, -0.3}, {NONE, NONE, NONE, IN, NONE}},
      {"a turn of direction starts afresh", {-0.9, 0.5, 0.5}, {NONE, NONE, OUT}},
      {"a fast flick is still one step per event", {-5.0, -5.0}, {IN, IN}},
      {"no move, or no number, is nothing",
       {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()},
       {NONE, NONE, NONE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // One input per case, so what a case gathers never leaks into the next.
    ZoomInput input;
    Steps steps;
    for (double dy : c.moves)
      steps.push_back(input.scroll(dy));
    EXPECT_EQ(steps, c.steps);
  }
}

// Had the first -0.8 survived scroll_ended, the second event would already reach a step; only the
// two moves after the end add up to -1.6 and give IN.
TEST(ZoomInput, TheEndOfAScrollDropsWhatWasLeft) {
  ZoomInput input;
  EXPECT_EQ(input.scroll(-0.8), NONE);
  input.scroll_ended();
  EXPECT_EQ(input.scroll(-0.8), NONE);
  EXPECT_EQ(input.scroll(-0.8), IN);
}

struct PinchCase {
  const char* why;
  std::vector<double> scales;  // the fingers' distance against the pinch's start, one event each
  Steps steps;
};

// In the first case 1.05 falls short of a tenth, 1.1 reaches it for IN, 1.15 stays below the next
// tenth, and 1.22 passes 1.2 for another IN.
TEST(ZoomInput, APinchStepsOncePerTenthOfItsSpread) {
  const PinchCase cases[] = {
      {"spreading zooms in a step per tenth", {1.05, 1.1, 1.15, 1.22}, {NONE, IN, NONE, IN}},
      {"closing zooms out", {0.95, 0.9}, {NONE, OUT}},
      {"back and forth within a tenth is nothing", {1.05, 0.95, 1.05}, {NONE, NONE, NONE}},
      {"a spread then a close steps back from where it got", {1.1, 1.0}, {IN, OUT}},
      {"no number, zero or less, is nothing",
       {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()},
       {NONE, NONE, NONE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ZoomInput input;
    // Each case starts a pinch first, because the scales are measured against the pinch's start.
    input.pinch_began();
    Steps steps;
    for (double scale : c.scales)
      steps.push_back(input.pinch(scale));
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(ZoomInput, ANewPinchStartsFromItsOwnSpread) {
  ZoomInput input;
  input.pinch_began();
  EXPECT_EQ(input.pinch(1.5), IN);
  input.pinch_began();
  EXPECT_EQ(input.pinch(1.05), NONE);  // measured against the new pinch, not the last one's 1.5
  EXPECT_EQ(input.pinch(1.1), IN);
}

// 1.0999999 shows that the label rounds to the nearest whole percent instead of cutting the
// fraction off.
TEST(ZoomInput, TheIndicatorShowsWholePercent) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "100 %"}, {1.1, "110 %"}, {0.67, "67 %"}, {2.5, "250 %"}, {1.0999999, "110 %"}, {0.5, "50 %"},
  };
  for (const auto& [level, label] : cases) {
    SCOPED_TRACE(level);
    EXPECT_EQ(zoom_label(level), label);
  }
}

}  // namespace
}  // namespace orvanto::shell
