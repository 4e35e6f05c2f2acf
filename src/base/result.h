#pragma once

#include <expected>
#include <string>
#include <utility>

namespace orvanto {

// Operations answer with a value or an error text; nothing throws across a command.
template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

}  // namespace orvanto
