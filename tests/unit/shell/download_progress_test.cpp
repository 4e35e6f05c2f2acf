#include "shell/download_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvanto::shell {
namespace {

using std::chrono::milliseconds;

TEST(ReadableSize, RussianUnitsAndDecimalComma) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  const Case cases[] = {
      {.bytes = 0, .text = "0 Б"},
      {.bytes = 1023, .text = "1023 Б"},             // still bytes
      {.bytes = 1024, .text = "1,0 КБ"},             // the first kibibyte
      {.bytes = 1536, .text = "1,5 КБ"},             // a comma, whatever the locale
      {.bytes = 10 * 1024, .text = "10 КБ"},         // no decimal from ten on
      {.bytes = 1024 * 1024 - 1, .text = "1,0 МБ"},  // rounds up into the next unit, never "1024 КБ"
      {.bytes = 12'582'912, .text = "12 МБ"},
      {.bytes = 1'288'490'189, .text = "1,2 ГБ"},
      {.bytes = UINT64_MAX, .text = "16777216 ТБ"},  // no unit above: the number grows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(readable_size(c.bytes), c.text);
  }
}

TEST(DownloadProgress, TextAndFraction) {
  struct Case {
    std::uint64_t received;
    std::uint64_t total;
    std::string text;
    std::optional<double> fraction;
  };
  const Case cases[] = {
      {.received = 0, .total = 2048, .text = "Загрузка «отчёт.pdf»: 0 Б из 2,0 КБ", .fraction = 0.0},
      {.received = 1024, .total = 2048, .text = "Загрузка «отчёт.pdf»: 1,0 КБ из 2,0 КБ", .fraction = 0.5},
      // The server did not say how much: no fraction, the bar pulses.
      {.received = 1024, .total = 0, .text = "Загрузка «отчёт.pdf»: 1,0 КБ", .fraction = std::nullopt},
      // More than announced: the bar stays full.
      {.received = 4096, .total = 2048, .text = "Загрузка «отчёт.pdf»: 4,0 КБ из 2,0 КБ", .fraction = 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto progress = download_progress("отчёт.pdf", c.received, c.total);
    EXPECT_EQ(progress.text, c.text);
    EXPECT_EQ(progress.fraction, c.fraction);
  }
}

TEST(ProgressPace, AtMostOnceAnInterval) {
  ProgressPace pace;
  const auto start = ProgressPace::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(pace.admit(start));  // the first piece shows at once
  EXPECT_FALSE(pace.admit(start + milliseconds(10)));
  EXPECT_FALSE(pace.admit(start + ProgressPace::INTERVAL - milliseconds(1)));
  EXPECT_TRUE(pace.admit(start + ProgressPace::INTERVAL));
  // A refused piece does not push the next change back: the interval counts from the last change.
  EXPECT_FALSE(pace.admit(start + ProgressPace::INTERVAL + milliseconds(100)));
  EXPECT_TRUE(pace.admit(start + 2 * ProgressPace::INTERVAL));
}

}  // namespace
}  // namespace orvanto::shell
