#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvanto::shell {
namespace {

constexpr std::string_view STUDIO = "https://studio.orvanto.app/my-studio/";

struct OriginCase {
  std::string_view url;
  bool studio;
};

TEST(StudioOrigin, MatchesSchemeHostAndPortOnly) {
  constexpr OriginCase cases[] = {
      {.url = "https://studio.orvanto.app/my-studio/", .studio = true},      // the studio page itself
      {.url = "https://studio.orvanto.app/other?a=1#b", .studio = true},     // another page of the origin
      {.url = "https://STUDIO.orvanto.app/", .studio = true},                // host case plays no part
      {.url = "https://studio.orvanto.app:443/", .studio = true},            // the default port written out
      {.url = "https://user@studio.orvanto.app/", .studio = true},           // user information is no origin part
      {.url = "http://studio.orvanto.app/my-studio/", .studio = false},      // plain http is another origin
      {.url = "https://studio.orvanto.app:8443/", .studio = false},          // another port
      {.url = "https://www.studio.orvanto.app/", .studio = false},           // a subdomain
      {.url = "https://studio.orvanto.app.evil.example/", .studio = false},  // the host as a prefix
      {.url = "https://evil.example/my-studio/", .studio = false},           // another host, same path
      {.url = "about:blank", .studio = false},                               // no authority
      {.url = "data:text/html,<p>studio.orvanto.app", .studio = false},      // opaque
      {.url = "", .studio = false},                                          // no page loaded yet
      {.url = "studio.orvanto.app", .studio = false},                        // no URL at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_studio_origin(c.url, STUDIO), c.studio);
  }
}

TEST(StudioOrigin, HonoursTheStudioPort) {
  // Test builds serve the studio on a port of their own: the page must carry exactly that port.
  EXPECT_TRUE(is_studio_origin("https://localhost:4431/x", "https://localhost:4431/my-studio/"));
  EXPECT_FALSE(is_studio_origin("https://localhost/x", "https://localhost:4431/my-studio/"));
  EXPECT_FALSE(is_studio_origin("https://localhost:4432/x", "https://localhost:4431/my-studio/"));
}

struct DecideCase {
  PermissionKind kind;
  std::string_view url;
  PermissionAnswer answer;
  OtherFrames others = OtherFrames::Absent;
};

TEST(DecidePermission, GrantsTheStudioItsThreeKindsAndNothingElse) {
  using enum PermissionKind;
  constexpr auto GRANT = PermissionAnswer::Grant;
  constexpr auto DENY = PermissionAnswer::Deny;
  constexpr DecideCase cases[] = {
      {.kind = PointerLock, .url = STUDIO, .answer = GRANT},
      {.kind = Notifications, .url = STUDIO, .answer = GRANT},
      {.kind = ClipboardRead, .url = STUDIO, .answer = GRANT},
      {.kind = Other, .url = STUDIO, .answer = DENY},  // location, camera and the rest: never
      {.kind = PointerLock, .url = "https://evil.example/", .answer = DENY},
      {.kind = Notifications, .url = "https://evil.example/", .answer = DENY},
      {.kind = ClipboardRead, .url = "https://evil.example/", .answer = DENY},
      {.kind = ClipboardRead, .url = "http://studio.orvanto.app/", .answer = DENY},  // not the studio origin
      {.kind = PointerLock, .url = "", .answer = DENY},                              // nothing loaded
      // A frame of another origin may be the one that asks inside the user's press on the studio.
      {.kind = PointerLock, .url = STUDIO, .answer = DENY, .others = OtherFrames::Present},
      {.kind = ClipboardRead, .url = STUDIO, .answer = DENY, .others = OtherFrames::Present},
      // The notification grant belongs to the origin, given before any page asks: frames change nothing.
      {.kind = Notifications, .url = STUDIO, .answer = GRANT, .others = OtherFrames::Present},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.url << " kind " << static_cast<int>(c.kind) << " others "
                                    << static_cast<int>(c.others));
    EXPECT_EQ(decide_permission(c.kind, c.url, STUDIO, c.others), c.answer);
  }
}

TEST(AskingPage, TheFrameLastPressedAsksElseTheViewsPage) {
  struct Case {
    std::string_view pressed;
    std::string_view view;
    std::string_view asking;
  };
  constexpr Case cases[] = {
      // A press in a frame of another origin makes that frame the asker, though the view shows the studio.
      {.pressed = "https://evil.example", .view = STUDIO, .asking = "https://evil.example"},
      {.pressed = "https://studio.orvanto.app",
       .view = "https://evil.example/",
       .asking = "https://studio.orvanto.app"},
      {.pressed = "", .view = STUDIO, .asking = STUDIO},  // no press yet: the view's page
      {.pressed = "", .view = "", .asking = ""},          // nothing loaded, nothing pressed: no origin, refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pressed " << c.pressed << ", view " << c.view);
    EXPECT_EQ(asking_page(c.pressed, c.view), c.asking);
  }
}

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
