// The hand-over message between two copies of the program. The first input byte chooses the mode:
//  - even: the rest is a message as it arrives from the socket. Decoding drops nothing but the trailer (a last
//    field after the separator that starts with 0xFF): joining the fields and the trailer again gives back the message,
//    and a token is read only from a trailer that holds it.
//  - odd: the rest is cut into an activation token, a working directory and arguments. Encoding makes every
//    field valid UTF-8 without NUL (and leaves fields that already are unchanged), and decoding the message
//    gives back exactly those fields, and the token when it is a valid one. The one exception is a single empty
//    argument without a token: its message is that of no argument at all.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input_mode.h"
#include "os/single_instance.h"
#include "property.h"

namespace orvanto::fuzz {
namespace {

using os::Handover;

constexpr std::string_view FIELD_SEPARATOR{"\0\0", 2};

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text.push_back('\0');
    text += arguments[i];
  }
  return text;
}

void check_decode_keeps_everything(std::string_view message) {
  Handover handover = os::decode_handover(message);
  std::string again = joined(handover.arguments);
  std::size_t separator = message.find(FIELD_SEPARATOR);
  std::string_view argument_part =
      separator == std::string_view::npos ? message : message.substr(separator + FIELD_SEPARATOR.size());
  std::size_t last_nul = argument_part.rfind('\0');
  std::string_view last_field = last_nul == std::string_view::npos ? argument_part : argument_part.substr(last_nul + 1);
  // Only a message with the separator has a trailer: without it, everything is arguments.
  if (separator != std::string_view::npos && !last_field.empty() && last_field.front() == '\xFF') {
    if (last_nul != std::string_view::npos) again.push_back('\0');
    again += last_field;
    if (!handover.activation_token.empty() && last_field !=
                                                  "\xFF"
                                                  "activation-token=" +
                                                      handover.activation_token) {
      property_failed("a token that the trailer does not hold: " + printable(message));
    }
  } else if (!handover.activation_token.empty()) {
    property_failed("a token without a trailer: " + printable(message));
  }
  if (separator != std::string_view::npos) {
    again = handover.working_directory + std::string(FIELD_SEPARATOR) + again;
  } else if (!handover.working_directory.empty()) {
    property_failed("a working directory without a separator: " + printable(message));
  }
  if (again != message) property_failed("decoding lost part of " + printable(message));
  for (const auto& argument : handover.arguments) {
    if (argument.find('\0') != std::string::npos) property_failed("an argument holds NUL: " + printable(message));
  }
}

// A field as encoding must leave it: valid UTF-8 without NUL, unchanged when it already was.
std::string valid_field(std::string_view field) {
  std::string valid = os::make_valid_utf8(field);
  if (!is_valid_utf8(valid) || valid.find('\0') != std::string::npos) {
    property_failed("not made valid UTF-8 without NUL: " + printable(field) + " gave " + printable(valid));
  }
  if (is_valid_utf8(field) && field.find('\0') == std::string_view::npos && valid != field) {
    property_failed("valid UTF-8 was changed: " + printable(field) + " gave " + printable(valid));
  }
  // One replacement character (three bytes) per byte at most.
  if (valid.size() > 3 * field.size()) property_failed("grew too much: " + printable(field));
  return valid;
}

void check_round_trip(FuzzedDataProvider& input) {
  std::string token = input.ConsumeRandomLengthString(2048);
  std::string directory = input.ConsumeRandomLengthString(4096);
  std::vector<std::string> arguments;
  while (input.remaining_bytes() > 0 && arguments.size() < 64)
    arguments.push_back(input.ConsumeRandomLengthString(4096));

  bool has_token = os::is_valid_activation_token(token);
  Handover expected{.working_directory = valid_field(directory),
                    .arguments = {},
                    .activation_token = has_token ? token : std::string()};
  for (const auto& argument : arguments)
    expected.arguments.push_back(valid_field(argument));
  if (!has_token && expected.arguments.size() == 1 && expected.arguments.front().empty()) expected.arguments.clear();

  std::string message = os::encode_handover(directory, arguments, token);
  if (os::decode_handover(message) != expected) {
    property_failed("the hand-over did not survive its message: " + printable(message));
  }
}

}  // namespace
}  // namespace orvanto::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto::fuzz;
  check_text_or_structured(data, size, check_decode_keeps_everything, check_round_trip);
  return 0;
}
