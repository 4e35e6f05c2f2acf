#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

// Writing a whole buffer to a descriptor, which a single write() does not promise.
namespace orvanto {

// Writes all of `bytes` to `fd`, writing again after a short write or an interruption. Fails with the errno of
// the write that failed, or with 0 when the system wrote nothing without saying why.
std::expected<void, int> write_all(int fd, std::span<const std::uint8_t> bytes);
std::expected<void, int> write_all(int fd, std::string_view bytes);

}  // namespace orvanto
