#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace
}  // namespace orvanto::shell
