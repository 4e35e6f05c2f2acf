#include "base/log.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanto {
namespace {

TEST(LoggedAddress, KeepsShortAddressesAndCutsLongOnesAtACharacter) {
  struct Case {
    std::string address;
    std::string logged;
  };
  const std::string ascii(LOGGED_ADDRESS_BYTES, 'a');
  std::string cyrillic;  // two bytes each: the bound falls between the bytes of one letter when shifted by one
  for (std::size_t i = 0; i < LOGGED_ADDRESS_BYTES; ++i)
    cyrillic += "ж";
  const Case cases[] = {
      {.address = "https://studio.orvanto.app/", .logged = "https://studio.orvanto.app/"},
      {.address = ascii, .logged = ascii},  // exactly the bound stays whole
      {.address = ascii + "b", .logged = ascii + "… (201 bytes)"},
      {.address = "data:text/plain," + std::string(1 << 20, 'x'),
       .logged = "data:text/plain," + std::string(LOGGED_ADDRESS_BYTES - 16, 'x') + "… (1048592 bytes)"},
      {.address = "a" + cyrillic, .logged = "a" + cyrillic.substr(0, 198) + "… (401 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 40));
    EXPECT_EQ(logged_address(c.address), c.logged);
  }
}

}  // namespace
}  // namespace orvanto
