#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace orvanto {

// Runs `fn` where no exception may leave, as in a GLib callback, where one would cross the library's C frames.
// Returns what `fn` returns, or `fallback` when it throws; what `fn` did before it threw stays done.
template <class T, class F>
  requires std::is_nothrow_move_constructible_v<T>
T no_throw(T fallback, F&& fn) noexcept {
  try {
    return std::forward<F>(fn)();
  } catch (...) {
    return fallback;
  }
}

// The same for a callback that answers nothing.
template <class F>
void no_throw(F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
  } catch (...) {
  }
}

// The same for a step that answers a `Status`: what it throws becomes the failure, with the exception's text, or
// `unknown` for a throw of something that is no std::exception.
template <class F>
Status no_throw_status(F&& fn, const char* unknown) noexcept {
  try {
    return std::forward<F>(fn)();
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail(unknown);
  }
}

}  // namespace orvanto
