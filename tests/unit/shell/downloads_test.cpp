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

TEST(FinishedDownload, OnlyEveryAnnouncedByteMakesItComplete) {
  using enum DownloadEnd;
  struct Case {
    FinishedDownload finished;
    DownloadEnd end;
  };
  constexpr Case cases[] = {
      {.finished = {.received = 20'971'520, .announced = 20'971'520}, .end = Complete},
      // A server that speaks HTTP/1.0 closed the connection 7 MB into 20 MB: the engine says it finished.
      {.finished = {.received = 7'340'025, .announced = 20'971'520}, .end = CutShort},
      {.finished = {.received = 20'971'500, .announced = 20'971'520}, .end = CutShort},  // 20 bytes short
      {.finished = {.received = 0, .announced = 1}, .end = CutShort},                    // not one byte came
      {.finished = {.received = 1025, .announced = 1024}, .end = CutShort},  // more than announced: not that file
      {.finished = {.received = 0, .announced = 0}, .end = Complete},        // an empty file, or no length given
      {.finished = {.received = 4096, .announced = 0}, .end = Complete},     // no length: nothing to count against
      // A coded body (gzip) announces the coded length and arrives decoded: the lengths cannot be compared.
      {.finished = {.received = 9000, .announced = 3000, .coded = true}, .end = Complete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.finished.received << " of " << c.finished.announced);
    EXPECT_EQ(judge_finished_download(c.finished), c.end);
  }
}

TEST(DownloadOutcomeTexts, SayWhatBecameOfTheFileInRussian) {
  EXPECT_EQ(saved_text("report (1).pdf"), "Файл сохранён: report (1).pdf");
  EXPECT_EQ(failed_text("report.pdf", "No space left on device"),
            "Не удалось сохранить файл «report.pdf»: No space left on device");
  EXPECT_EQ(failed_text("", "no Downloads folder"), "Не удалось сохранить файл: no Downloads folder");  // no name yet
  EXPECT_EQ(interrupted_text("big.bin", {.received = 7'340'025, .announced = 20'971'520}),
            "Загрузка прервана, файл не сохранён: «big.bin» (получено 7,0 МБ из 20 МБ). "
            "Попробуйте загрузить его ещё раз.");
  // Sizes that read alike once rounded are given in bytes, so that the text does not say that all came.
  EXPECT_EQ(interrupted_text("big.bin", {.received = 20'971'500, .announced = 20'971'520}),
            "Загрузка прервана, файл не сохранён: «big.bin» (получено 20\u00a0971\u00a0500 из 20\u00a0971\u00a0520 Б). "
            "Попробуйте загрузить его ещё раз.");
  EXPECT_EQ(cut_short_reason({.received = 7'340'025, .announced = 20'971'520}),
            "cut short: 7340025 of 20971520 bytes came");
}

}  // namespace
}  // namespace orvanto::shell
