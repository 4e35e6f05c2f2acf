/*
 * Drives OpeningLimit::admit through scripted runs of targets and millisecond offsets and checks
 * the verdict after each call. Each case gets a fresh limit, so openings never carry over between
 * cases. Together the cases pin down four rules: five distinct openings in the window, a Repeated
 * verdict for an address already open, a window that slides after ten seconds, and denials that
 * leave the window's count alone.
 */
#include "platform/opening_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanto::platform {
namespace {

using Verdict = OpeningLimit::Verdict;
using std::chrono::milliseconds;

// One call to admit: its offset from the case's start, the address or path offered, and the
// verdict expected back.
struct Step {
  int at_ms;
  std::string target;
  Verdict verdict;
};

struct LimitCase {
  const char* name;
  std::vector<Step> steps;
};

// A local file path counts as a distinct target like any address, so it takes one of the five
// places.
TEST(OpeningLimit, AdmitsFewDistinctOpeningsWithinTheWindow) {
  const LimitCase cases[] = {
      {"one navigation opens", {{0, "https://a.example/", Verdict::Open}}},
      {"five distinct addresses open, the sixth is denied",
       {{0, "https://1/", Verdict::Open},
        {1, "https://2/", Verdict::Open},
        {2, "/home/u/Desktop/r", Verdict::Open},
        {3, "https://4/", Verdict::Open},
        {4, "https://5/", Verdict::Open},
        {5, "https://6/", Verdict::TooMany}}},
      {"the same address twice opens once",
       {{0, "https://a/", Verdict::Open}, {100, "https://a/", Verdict::Repeated}, {200, "https://b/", Verdict::Open}}},
      // Ten seconds after an opening, that address and its place in the window are free again.
      {"the window slides",
       {{0, "https://a/", Verdict::Open},
        {9999, "https://a/", Verdict::Repeated},
        {10000, "https://a/", Verdict::Open}}},
      // Denials do not count: a flood that goes on cannot keep the window closed once it has passed.
      {"a flood is denied and the next window opens again",
       {{0, "https://1/", Verdict::Open},
        {0, "https://2/", Verdict::Open},
        {0, "https://3/", Verdict::Open},
        {0, "https://4/", Verdict::Open},
        {0, "https://5/", Verdict::Open},
        {1000, "https://6/", Verdict::TooMany},
        {5000, "https://7/", Verdict::TooMany},
        {9999, "https://8/", Verdict::TooMany},
        {10000, "https://9/", Verdict::Open}}},
  };
  // In the flood case, five openings at 0 ms fill the window, and the sixth to eighth targets are
  // TooMany at 1000, 5000 and 9999 ms. At 10000 ms all five have left the window, so the ninth
  // opens.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpeningLimit limit;
    // Offsets are added to the clock's epoch, so each step's time is exactly its at_ms.
    OpeningLimit::Clock::time_point start{};
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.target + " at " + std::to_string(step.at_ms));
      EXPECT_EQ(limit.admit(step.target, start + milliseconds(step.at_ms)), step.verdict);
    }
  }
}

}  // namespace
}  // namespace orvanto::platform
