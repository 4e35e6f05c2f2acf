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

// Evaluates `expression`, a Result or a Status. On failure the enclosing function (which returns a Result or a
// Status of any type) returns its error text; otherwise the whole TRY is the value, moved out. A GCC and Clang
// statement expression, as `std::expected` has no monadic operations in the toolchain of record.
#define TRY(expression)                                                                                 \
  __extension__({                                                                                       \
    auto&& orvanto_try_result = (expression);                                                           \
    if (!orvanto_try_result.has_value()) return ::orvanto::fail(std::move(orvanto_try_result.error())); \
    std::move(orvanto_try_result).value();                                                              \
  })
