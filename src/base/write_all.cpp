/*
 * Calls write() until the whole buffer is out, moving the span past each partial count.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace orvanto {

std::expected<void, int> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    // A zero count would repeat the same write forever, so it ends the loop as failure 0.
    if (written == 0) return std::unexpected(0);
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return {};
}

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace orvanto
