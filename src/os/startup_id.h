#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanto::os {

// The time stamp of an X11 startup notification id ("launcher-1234-host-app-0_TIME56789"): the digits after its
// last "_TIME", or none when they are missing, not all digits or too large. A window manager accepts a focus
// request made with the launch's time stamp.
std::optional<std::uint32_t> startup_id_time(std::string_view id);

}  // namespace orvanto::os
