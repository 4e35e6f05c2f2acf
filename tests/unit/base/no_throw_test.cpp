/*
 * Checks that no_throw returns the callback's result, answers the fallback when the callback
 * throws any type, standard or not, and leaves in place whatever the callback did before it threw.
 */
#include "base/no_throw.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace orvanto {
namespace {

TEST(NoThrow, AnswersTheFallbackWhenTheCallbackThrowsAndKeepsWhatItDid) {
  std::vector<int> done;
  EXPECT_EQ(no_throw(-1, [] { return 7; }), 7);
  EXPECT_EQ(no_throw(-1,
                     [&]() -> int {
                       done.push_back(1);
                       throw std::runtime_error("broken");
                     }),
            -1);
  EXPECT_EQ(no_throw(-1, []() -> int { throw 42; }), -1);  // not only standard exceptions
  // The form without a fallback swallows the exception too.
  no_throw([&] {
    done.push_back(2);
    throw std::bad_alloc();
  });
  EXPECT_EQ(done, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace orvanto
