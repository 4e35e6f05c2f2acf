#include "shell/window_fit.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvanto::shell {
namespace {

constexpr WindowSize MINIMUM{.width = 820, .height = 560};
constexpr WindowSize FIRST_SIZE{.width = 1440, .height = 900};

struct FitCase {
  const char* what;
  std::optional<WindowSize> work_area;
  WindowFit fit;
};
const FitCase FIT_CASES[] = {
    // A 1920×1080 screen with a 28-pixel panel: everything fits as wanted.
    {.what = "full HD", .work_area = WindowSize{1920, 1052}, .fit = {.minimum = MINIMUM, .size = FIRST_SIZE}},
    // The same screen at scale 2 is 960×540 logical pixels: the 560-pixel minimum would be taller than the screen.
    {.what = "full HD at scale 2",
     .work_area = WindowSize{960, 540},
     .fit = {.minimum = {820, 476}, .size = {944, 476}}},
    // A small screen: both sides of the minimum shrink, the first size takes all the room.
    {.what = "800x600", .work_area = WindowSize{800, 600}, .fit = {.minimum = {784, 536}, .size = {784, 536}}},
    // 4K at scale 2 is full HD in logical pixels.
    {.what = "4K at scale 2", .work_area = WindowSize{1920, 1080}, .fit = {.minimum = MINIMUM, .size = FIRST_SIZE}},
    // A portrait screen: only the width of the first size shrinks.
    {.what = "portrait", .work_area = WindowSize{1080, 1920}, .fit = {.minimum = MINIMUM, .size = {1064, 900}}},
    // Exactly the room for the minimum and no more.
    {.what = "minimum exactly", .work_area = WindowSize{836, 624}, .fit = {.minimum = MINIMUM, .size = MINIMUM}},
    // A work area smaller than the frame itself: still a window of at least one pixel each way.
    {.what = "degenerate", .work_area = WindowSize{10, 10}, .fit = {.minimum = {1, 1}, .size = {1, 1}}},
    // No monitor known: nothing to fit to.
    {.what = "no monitor", .work_area = std::nullopt, .fit = {.minimum = MINIMUM, .size = FIRST_SIZE}},
};

TEST(WindowFit, MinimumAndFirstSizeFitTheWorkArea) {
  for (const auto& c : FIT_CASES) {
    SCOPED_TRACE(c.what);
    const WindowFit fit = fit_window(MINIMUM, FIRST_SIZE, c.work_area);
    EXPECT_EQ(fit.minimum, c.fit.minimum);
    EXPECT_EQ(fit.size, c.fit.size);
  }
}

TEST(WindowFit, ASizeBelowTheMinimumGrowsToIt) {
  // A size from elsewhere (a saved state) below the fitted minimum.
  EXPECT_EQ(fit_window(MINIMUM, {300, 200}, WindowSize{960, 540}), (WindowFit{{820, 476}, {820, 476}}));
}

}  // namespace
}  // namespace orvanto::shell
