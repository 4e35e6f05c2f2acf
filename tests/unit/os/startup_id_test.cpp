#include "os/startup_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanto::os {
namespace {

TEST(StartupId, ReadsTheTimeStampAfterTheLastTimeMark) {
  struct Case {
    std::string_view id;
    std::optional<std::uint32_t> time;
  };
  const Case cases[] = {
      {.id = "launcher-1234-host-orvanto-studio-0_TIME56789", .time = 56789},
      {.id = "a_TIME1_TIME2", .time = 2},                  // the last mark counts
      {.id = "_TIME4294967295", .time = 4294967295u},      // the largest X11 time
      {.id = "_TIME4294967296", .time = std::nullopt},     // one too large
      {.id = "launcher-1234_TIME", .time = std::nullopt},  // no digits
      {.id = "x_TIME12ab", .time = std::nullopt},          // not all digits
      {.id = "x_TIME-5", .time = std::nullopt},            // no sign
      {.id = "x_TIME+5", .time = std::nullopt},
      {.id = "x_TIME 5", .time = std::nullopt},
      {.id = "a Wayland token without a mark", .time = std::nullopt},
      {.id = "", .time = std::nullopt},
      {.id = "x_time5", .time = std::nullopt},  // the mark is upper case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(startup_id_time(c.id), c.time);
  }
}

}  // namespace
}  // namespace orvanto::os
