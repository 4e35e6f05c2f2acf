// The bridge's request reader on what a page can send, and on requests as the page script writes them. The first
// input byte chooses the mode:
//  - even: the rest is a request text as a page dispatches it. Reading never fails in any other way than with a
//    reason; a request that is read has an id that the reply frame can carry, and its arguments are exactly the
//    text between its `"args":` and its final brace (or "null" without them), so nothing of them is read twice.
//  - odd: the rest is cut into a command name, Base64 bytes and an argument text, written the way the page script
//    writes them (the command name as a JSON string). Reading gives back exactly those parts.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/json_text.h"
#include "input_mode.h"
#include "property.h"
#include "shell/bridge_wire.h"

namespace orvanto::fuzz {
namespace {

void check_any_text(std::string_view text) {
  auto request = shell::read_bridge_request(text);
  if (!request) {
    require(!request.error().empty(), "a refusal without a reason");
    return;
  }
  require(!request->id.empty() && request->id.size() <= shell::MAX_REQUEST_ID, "an id of the wrong length");
  for (char c : request->id)
    require(is_ascii_id_character(c), "an id that would break the reply frame: " + printable(request->id));
  std::string_view args = request->args_json;
  if (args == "null" && !text.ends_with("\"args\":null}")) {
    require(text.ends_with("\"}"), "a request without arguments that does not end after a string");
    return;
  }
  require(args.data() >= text.data() + 8 && args.data() + args.size() + 1 == text.data() + text.size(),
          "the arguments are not the text before the final brace: " + printable(text));
  require(std::string_view(args.data() - 7, 7) == "\"args\":", "the arguments do not follow their key");
}

void check_written_request(FuzzedDataProvider& input) {
  std::string command = input.ConsumeRandomLengthString(64);
  bool with_bytes = input.ConsumeBool();
  std::string bytes = input.ConsumeRandomLengthString(64);
  for (char& c : bytes) {
    if (c == '"' || c == '\\') c = 'A';  // Base64 holds neither
  }
  std::string args = input.ConsumeRemainingBytesAsString();
  std::string id = std::to_string(command.size() * 7 + args.size());
  std::string text = R"({"id":")" + id + R"(","command":)" + json_string_literal(command);
  if (with_bytes) text += R"(,"bytes":")" + bytes + "\"";
  text += R"(,"args":)" + args + "}";

  auto request = shell::read_bridge_request(text);
  if (!is_valid_utf8(command)) return;  // a page's strings are always well-formed; the reader may refuse others
  if (!request) property_failed("a request as the page script writes it was refused: " + request.error());
  require(request->id == id, "the id changed");
  require(request->command == command, "the command changed: " + printable(request->command));
  require(request->bytes_base64.has_value() == with_bytes && (!with_bytes || *request->bytes_base64 == bytes),
          "the bytes changed");
  require(request->args_json == args, "the arguments changed");
}

}  // namespace
}  // namespace orvanto::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace orvanto::fuzz;
  check_text_or_structured(data, size, check_any_text, check_written_request);
  return 0;
}
