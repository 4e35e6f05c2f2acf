#pragma once

#include <cstdint>
#include <span>

namespace orvanto {

// A picture as straight (not premultiplied) RGBA bytes, rows top first.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

}  // namespace orvanto
