#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The targets whose first input byte chooses how the rest is read: as any text at all, which reaches the code
// under test however malformed, or as the makings of well-formed input, which reaches further into it.
namespace orvanto::fuzz {

// With an even first byte, `check_text` gets the rest as it is; with an odd one, `check_structured` gets a
// FuzzedDataProvider over the rest. An empty input checks nothing.
template <class CheckText, class CheckStructured>
void check_text_or_structured(const std::uint8_t* data, std::size_t size, CheckText check_text,
                              CheckStructured check_structured) {
  if (size == 0) return;
  if ((data[0] & 1) == 0) {
    check_text(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    FuzzedDataProvider input(data + 1, size - 1);
    check_structured(input);
  }
}

}  // namespace orvanto::fuzz
