#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvanto::shell {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

constexpr std::string_view HOST = "studio.orvanto.app";
const std::string PAGE = "https://studio.orvanto.app/my-studio/";

TEST(StudioDownload, OnlyTheStudioPagesOwnDownloads) {
  struct Case {
    std::string page;
    std::string download;
    bool studio;
    OtherFrames others = OtherFrames::Absent;
  };
  const Case cases[] = {
      {.page = PAGE, .download = "https://studio.orvanto.app/files/report.pdf", .studio = true},
      {.page = PAGE, .download = "http://studio.orvanto.app:8080/r.pdf", .studio = true},      // port and http alike
      {.page = PAGE, .download = "blob:https://studio.orvanto.app/0c5b7a9e", .studio = true},  // made by the page
      {.page = PAGE, .download = "data:application/pdf;base64,JVBERi0=", .studio = true},      // likewise
      // Any frame can make a data: address; with a frame of another origin in the page, it may have.
      {.page = PAGE, .download = "data:text/x-sh,echo", .studio = false, .others = OtherFrames::Present},
      // Addresses that carry the studio's origin stay the studio's, whichever frame started them.
      {.page = PAGE, .download = "blob:https://studio.orvanto.app/0c", .studio = true, .others = OtherFrames::Present},
      {.page = PAGE, .download = "https://studio.orvanto.app/r.pdf", .studio = true, .others = OtherFrames::Present},
      {.page = PAGE, .download = "https://evil.example/r.pdf", .studio = false},          // another host
      {.page = PAGE, .download = "blob:https://evil.example/0c5b7a9e", .studio = false},  // another origin's
      {.page = PAGE, .download = "blob:null/0c5b7a9e", .studio = false},                  // an opaque origin's
      {.page = PAGE, .download = "file:///etc/passwd", .studio = false},
      {.page = PAGE, .download = "data:text/plain,a\0b"s, .studio = false},  // cut short by a C string
      {.page = PAGE, .download = "", .studio = false},
      // The window shows something else than a studio page: nothing it starts is the studio's.
      {.page = "orvanto://localhost/index.html", .download = "data:text/plain,x", .studio = false},
      {.page = "about:blank", .download = "https://studio.orvanto.app/r.pdf", .studio = false},
      {.page = "https://www.studio.orvanto.app/", .download = "https://studio.orvanto.app/r.pdf", .studio = false},
      {.page = "", .download = "https://studio.orvanto.app/r.pdf", .studio = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page + " -> " + c.download);
    EXPECT_EQ(is_studio_download(c.page, c.download, HOST, c.others), c.studio);
  }
}

TEST(Downloads, CapsTheDownloadsThatNoClickAskedFor) {
  Downloads gate{std::string(HOST)};
  Downloads::Clock::time_point now{};
  auto file = [](int i) { return "https://studio.orvanto.app/f/" + std::to_string(i); };
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(gate.admit(PAGE, file(i), OtherFrames::Absent, now), DownloadVerdict::Save);
  EXPECT_EQ(gate.admit(PAGE, file(0), OtherFrames::Absent, now + milliseconds(10)), DownloadVerdict::Repeated);
  EXPECT_EQ(gate.admit(PAGE, file(5), OtherFrames::Absent, now + milliseconds(10)), DownloadVerdict::TooMany);
  EXPECT_EQ(gate.admit(PAGE, "https://evil.example/x", OtherFrames::Absent, now), DownloadVerdict::Foreign);

  // The user's click on a download link gets through, once per click.
  gate.navigation_requested(file(6), platform::Gesture::User, now + milliseconds(100));
  EXPECT_EQ(gate.admit(PAGE, file(6), OtherFrames::Absent, now + milliseconds(900)), DownloadVerdict::Save);
  EXPECT_EQ(gate.admit(PAGE, file(7), OtherFrames::Absent, now + milliseconds(950)), DownloadVerdict::TooMany)
      << "a script's own";
  // A second download of the same address rides on no click: the page used up its own.
  EXPECT_EQ(gate.admit(PAGE, file(6), OtherFrames::Absent, now + milliseconds(2000)), DownloadVerdict::Repeated);
  // A navigation that a script asked for is no click.
  gate.navigation_requested(file(8), platform::Gesture::Script, now + milliseconds(2100));
  EXPECT_EQ(gate.admit(PAGE, file(8), OtherFrames::Absent, now + milliseconds(2200)), DownloadVerdict::TooMany);
}

TEST(Downloads, AClickIsGoodForAWhileOnly) {
  Downloads gate{std::string(HOST)};
  Downloads::Clock::time_point now{};
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(gate.admit(PAGE, "https://studio.orvanto.app/s/" + std::to_string(i), OtherFrames::Absent, now),
              DownloadVerdict::Save);
  const std::string clicked = "https://studio.orvanto.app/late";
  gate.navigation_requested(clicked, platform::Gesture::User, now);
  EXPECT_EQ(gate.admit(PAGE, clicked, OtherFrames::Absent, now + Downloads::GESTURE_WINDOW - milliseconds(1)),
            DownloadVerdict::Save);
  gate.navigation_requested(clicked + "2", platform::Gesture::User, now);
  // Ten seconds on, the scripts' cap has freed again, but the click no longer counts: capped as the page's own.
  for (int i = 0; i < 5; ++i)
    gate.admit(PAGE, "https://studio.orvanto.app/t/" + std::to_string(i), OtherFrames::Absent,
               now + Downloads::GESTURE_WINDOW);
  EXPECT_EQ(gate.admit(PAGE, clicked + "2", OtherFrames::Absent, now + Downloads::GESTURE_WINDOW),
            DownloadVerdict::TooMany);
}

// The log says why nothing was saved or opened; each refusal in its own words, and nothing for what goes ahead.
TEST(RefusalReason, EveryRefusalSaysWhyInItsOwnWords) {
  const std::vector<std::string_view> downloads = {refusal_reason(DownloadVerdict::Foreign),
                                                   refusal_reason(DownloadVerdict::Repeated),
                                                   refusal_reason(DownloadVerdict::TooMany)};
  const std::vector<std::string_view> openings = {refusal_reason(OpeningLimit::Verdict::Repeated),
                                                  refusal_reason(OpeningLimit::Verdict::TooMany)};
  for (const auto& reasons : {downloads, openings}) {
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      EXPECT_FALSE(reasons[i].empty()) << i;
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_NE(reasons[i], reasons[j]);
    }
  }
  EXPECT_EQ(refusal_reason(DownloadVerdict::Save), "");
  EXPECT_EQ(refusal_reason(OpeningLimit::Verdict::Open), "");
}

}  // namespace
}  // namespace orvanto::shell
