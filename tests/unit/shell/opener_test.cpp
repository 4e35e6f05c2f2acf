/*
 * Checks OpeningLimit::admit, which judges each request to open a target, made by a user's gesture
 * or by a page's script at a given time. The verdict is Open, Repeated when the same target opened
 * recently, or TooMany when the cap is reached. Each case is a list of steps that run replays on a
 * fresh limit, with times in milliseconds from a default time point. The cases cap script openings
 * at five distinct targets in ten seconds and treat user clicks separately.
 */
#include "shell/opener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanto::shell {
namespace {

using Verdict = OpeningLimit::Verdict;
using std::chrono::milliseconds;

constexpr platform::Gesture USER = platform::Gesture::User;
constexpr platform::Gesture SCRIPT = platform::Gesture::Script;

// One call to admit and the verdict it should return, with at_ms as the offset from the start of
// the case.
struct Step {
  int at_ms;
  std::string target;
  platform::Gesture gesture;
  Verdict verdict;
};

struct LimitCase {
  const char* name;
  std::vector<Step> steps;
};

// Each case gets its own limit, and each step's target and time go into the failure trace.
void run(const LimitCase& c) {
  SCOPED_TRACE(c.name);
  OpeningLimit limit;
  // Step times are added to this default time point, so a step at 0 ms is this point itself.
  OpeningLimit::Clock::time_point start{};
  for (const auto& step : c.steps) {
    SCOPED_TRACE(step.target + " at " + std::to_string(step.at_ms));
    EXPECT_EQ(limit.admit(step.target, step.gesture, start + milliseconds(step.at_ms)), step.verdict);
  }
}

// A sixth distinct script target within 5 ms is TooMany. The same target is Repeated at 9999 ms
// and opens again at 10000 ms, so an opening stops counting exactly ten seconds after it happened.
TEST(OpeningLimit, CapsOpeningsWithoutAGesture) {
  const LimitCase cases[] = {
      {"one navigation opens", {{0, "https://a.example/", SCRIPT, Verdict::Open}}},
      {"five distinct addresses open, the sixth is denied",
       {{0, "https://1/", SCRIPT, Verdict::Open},
        {1, "https://2/", SCRIPT, Verdict::Open},
        {2, "/home/u/Desktop/r", SCRIPT, Verdict::Open},
        {3, "https://4/", SCRIPT, Verdict::Open},
        {4, "https://5/", SCRIPT, Verdict::Open},
        {5, "https://6/", SCRIPT, Verdict::TooMany}}},
      {"the same address twice opens once",
       {{0, "https://a/", SCRIPT, Verdict::Open},
        {100, "https://a/", SCRIPT, Verdict::Repeated},
        {200, "https://b/", SCRIPT, Verdict::Open}}},
      // Ten seconds after an opening, that address and its place in the window are free again.
      {"the window slides",
       {{0, "https://a/", SCRIPT, Verdict::Open},
        {9999, "https://a/", SCRIPT, Verdict::Repeated},
        {10000, "https://a/", SCRIPT, Verdict::Open}}},
      // Denials do not count: a flood that goes on cannot keep the window closed once it has passed.
      {"a flood is denied and the next window opens again",
       {{0, "https://1/", SCRIPT, Verdict::Open},
        {0, "https://2/", SCRIPT, Verdict::Open},
        {0, "https://3/", SCRIPT, Verdict::Open},
        {0, "https://4/", SCRIPT, Verdict::Open},
        {0, "https://5/", SCRIPT, Verdict::Open},
        {1000, "https://6/", SCRIPT, Verdict::TooMany},
        {5000, "https://7/", SCRIPT, Verdict::TooMany},
        {9999, "https://8/", SCRIPT, Verdict::TooMany},
        {10000, "https://9/", SCRIPT, Verdict::Open}}},
  };
  for (const auto& c : cases)
    run(c);
}

// A click is Repeated only for the same target under a second after it was clicked: 999 ms gives
// Repeated and 1000 ms gives Open. A target a script opened 1500 ms earlier does not block a
// click. A script asking again for a target the user opened 5 s earlier is Repeated. Six clicks
// still leave room for a script opening.
TEST(OpeningLimit, NeverSwallowsAUsersClick) {
  const LimitCase cases[] = {
      {"a click after a page used up the cap opens",
       {{0, "https://1/", SCRIPT, Verdict::Open},
        {0, "https://2/", SCRIPT, Verdict::Open},
        {0, "https://3/", SCRIPT, Verdict::Open},
        {0, "https://4/", SCRIPT, Verdict::Open},
        {0, "https://5/", SCRIPT, Verdict::Open},
        {100, "https://6/", SCRIPT, Verdict::TooMany},
        {200, "https://clicked/", USER, Verdict::Open},
        {300, "https://7/", SCRIPT, Verdict::TooMany}}},  // and the cap still holds for the page
      {"the second click of a double click is the same opening",
       {{0, "https://a/", USER, Verdict::Open}, {400, "https://a/", USER, Verdict::Repeated}}},
      {"clicking the same link again a second later opens it again",
       {{0, "https://a/", USER, Verdict::Open},
        {999, "https://a/", USER, Verdict::Repeated},
        {1000, "https://a/", USER, Verdict::Open},
        {3000, "https://a/", USER, Verdict::Open}}},
      {"a click on what a script opened a moment ago opens it",
       {{0, "https://a/", SCRIPT, Verdict::Open}, {1500, "https://a/", USER, Verdict::Open}}},
      {"a script repeating what the user just opened is refused",
       {{0, "https://a/", USER, Verdict::Open}, {5000, "https://a/", SCRIPT, Verdict::Repeated}}},
      {"many clicks never use up the page's openings",
       {{0, "https://u1/", USER, Verdict::Open},
        {1, "https://u2/", USER, Verdict::Open},
        {2, "https://u3/", USER, Verdict::Open},
        {3, "https://u4/", USER, Verdict::Open},
        {4, "https://u5/", USER, Verdict::Open},
        {5, "https://u6/", USER, Verdict::Open},
        {6, "https://s1/", SCRIPT, Verdict::Open}}},
  };
  for (const auto& c : cases)
    run(c);
}

// A thousand distinct clicks at one instant all open. The five script openings after them still
// open and the sixth is TooMany, so the clicks filled none of the script cap, and the thousandth
// click is still known.
TEST(OpeningLimit, RemembersABoundedNumberOfClicks) {
  OpeningLimit limit;
  OpeningLimit::Clock::time_point now{};
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(limit.admit("https://u/" + std::to_string(i), USER, now), Verdict::Open);
  // The page's own openings are still counted among them.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(limit.admit("https://s/" + std::to_string(i), SCRIPT, now), Verdict::Open);
  EXPECT_EQ(limit.admit("https://s/5", SCRIPT, now), Verdict::TooMany);
  EXPECT_EQ(limit.admit("https://u/999", USER, now), Verdict::Repeated) << "the latest click is remembered";
}

}  // namespace
}  // namespace orvanto::shell
