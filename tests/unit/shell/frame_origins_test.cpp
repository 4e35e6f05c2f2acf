#include "shell/frame_origins.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvanto::shell {
namespace {

constexpr std::string_view STUDIO = "https://studio.orvanto.app/my-studio/";

// One report of a frame's script, or the end of the page's process.
struct FrameStep {
  enum { Shown, Hidden, Clear } event;
  std::string_view document;
  std::string_view origin;
  OtherFrames after;  // what the page holds after the step
};

TEST(FrameOrigins, CountsTheDocumentsOfOtherOriginsUntilTheyGo) {
  using enum OtherFrames;
  const struct {
    const char* name;
    std::vector<FrameStep> steps;
  } cases[] = {
      {"the studio's own documents, a subpage and a same-origin frame among them, are no other frames",
       {{FrameStep::Shown, "top", "https://studio.orvanto.app", Absent},
        {FrameStep::Shown, "same", "https://studio.orvanto.app", Absent},
        {FrameStep::Hidden, "same", "", Absent}}},
      {"a sandboxed frame (an opaque origin) is there until its document is hidden",
       {{FrameStep::Shown, "top", "https://studio.orvanto.app", Absent},
        {FrameStep::Shown, "sandboxed", "null", Present},
        {FrameStep::Hidden, "sandboxed", "", Absent}}},
      {"two others: one leaving keeps the other counted",
       {{FrameStep::Shown, "a", "https://evil.example", Present},
        {FrameStep::Shown, "b", "http://studio.orvanto.app", Present},
        {FrameStep::Hidden, "a", "", Present},
        {FrameStep::Hidden, "unknown", "", Present},
        {FrameStep::Hidden, "b", "", Absent}}},
      {"back from the back-forward cache it counts again",
       {{FrameStep::Shown, "a", "null", Present},
        {FrameStep::Hidden, "a", "", Absent},
        {FrameStep::Shown, "a", "null", Present}}},
      {"a document never reported gone stays until the page's process ends or a new top document comes",
       {{FrameStep::Shown, "a", "https://studio.orvanto.app:8443", Present}, {FrameStep::Clear, "", "", Absent}}},
      {"an origin that is no origin counts as another", {{FrameStep::Shown, "a", "", Present}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameOrigins frames{std::string(STUDIO)};
    EXPECT_EQ(frames.other_frames(), Absent);
    for (const auto& step : c.steps) {
      SCOPED_TRACE(testing::Message() << step.document);
      if (step.event == FrameStep::Shown) frames.shown(step.document, step.origin);
      if (step.event == FrameStep::Hidden) frames.hidden(step.document);
      if (step.event == FrameStep::Clear) frames.clear();
      EXPECT_EQ(frames.other_frames(), step.after);
    }
  }
}

TEST(FrameOrigins, MoreDocumentsThanItKeepsCountAsAnotherOriginUntilCleared) {
  FrameOrigins frames{std::string(STUDIO)};
  for (std::size_t i = 0; i <= FrameOrigins::MAX_DOCUMENTS; ++i)
    frames.shown("d" + std::to_string(i), "null");
  for (std::size_t i = 0; i <= FrameOrigins::MAX_DOCUMENTS; ++i)
    frames.hidden("d" + std::to_string(i));
  EXPECT_EQ(frames.other_frames(), OtherFrames::Present);  // one of them was never written down
  frames.clear();
  EXPECT_EQ(frames.other_frames(), OtherFrames::Absent);
}

}  // namespace
}  // namespace orvanto::shell
