#include "export/registry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "export/texts.h"

namespace orvanto::reports {
namespace {

TEST(Exports, KeysAreComparedByteForByte) {
  Exports exports;
  auto access = exports.lock();
  ASSERT_TRUE(access.has_value());
  access->insert("0123456789ab", {.temp_dir = "/t/lower", .final_dir = "/f/lower"});
  EXPECT_FALSE(access->contains("0123456789AB"));
  access->insert("0123456789AB", {.temp_dir = "/t/upper", .final_dir = "/f/upper"});
  ASSERT_NE(access->find("0123456789ab"), nullptr);
  EXPECT_EQ(access->find("0123456789ab")->temp_dir, "/t/lower");
  EXPECT_EQ(access->find("0123456789AB")->temp_dir, "/t/upper");
  access->remove("0123456789ab");
  EXPECT_FALSE(access->contains("0123456789ab"));
  EXPECT_TRUE(access->contains("0123456789AB"));
}

TEST(Exports, AnExceptionLeavingTheLockDamagesTheRegistryForGood) {
  Exports exports;
  {
    auto access = exports.lock();  // an ordinary hold does no harm
    ASSERT_TRUE(access.has_value());
  }
  try {
    throw std::runtime_error("outside the lock");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(exports.lock().has_value());

  try {
    auto access = exports.lock();
    ASSERT_TRUE(access.has_value());
    access->insert("0123456789ab", {});
    throw std::runtime_error("inside the lock");
  } catch (const std::runtime_error&) {
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto access = exports.lock();
    ASSERT_FALSE(access.has_value());
    EXPECT_EQ(access.error(), texts::POISONED_LOCK);
  }
}

TEST(Exports, ALockTakenWhileAnotherExceptionIsInFlightIsNotBlamedForIt) {
  Exports exports;
  struct LocksInDestructor {
    Exports& exports;
    ~LocksInDestructor() { auto access = exports.lock(); }
  };
  try {
    LocksInDestructor guard{exports};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(exports.lock().has_value());
}

}  // namespace
}  // namespace orvanto::reports
