#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/command.h"

// The bridge's wire format between the page script and the shell. The page script sends each call as one JSON
// object, written in this order and without white space:
//   {"id":"7","command":"write_report_piece","bytes":"AAEC...","args":{...}}
// `id` names the call (ASCII letters, digits, "-" and "_"), `command` is any JSON string, `bytes` (present when
// the arguments' `bytes` member is a well-formed byte array) holds those bytes as standard Base64, and `args` is
// the rest of the arguments, the last member. Only `args` is JSON that a command reads; the members before it are
// plain strings, so the shell picks them out without parsing the arguments, which it then parses exactly once.
// The reply is "id\n1\nJSON" on success and "id\n0\nTEXT" on failure.
namespace orvanto::shell {

// The page script that writes the requests and reads the replies (bridge_page.js beside this file, embedded by
// the build). It runs in the page's own script world at the start of every document; a backend's relay carries
// its requests to the shell.
extern const std::string_view BRIDGE_PAGE_SCRIPT;

// The longest `id` that the shell answers.
inline constexpr size_t MAX_REQUEST_ID = 64;

// The longest request that the page script writes for any call of `commands` within the command's limits: the
// longest id, the command's name as a JSON string, the Base64 text of its most bytes, its longest argument text
// and the members' punctuation. A longer request can only fail; the bridge drops it unread, in the page before it
// is posted (the page scripts carry this number) and in the shell. Counted in bytes of UTF-8, it bounds a request
// counted in UTF-16 units too, as no character takes fewer bytes than units.
std::size_t longest_request(const platform::CommandTable& commands);

// One request as the page script wrote it. The views point into the request text.
struct BridgeRequest {
  std::string id;
  std::string command;                           // unescaped
  std::optional<std::string_view> bytes_base64;  // the `bytes` member, not yet decoded
  std::string_view args_json;                    // "null" when the request has no `args`
};

// Reads a request. Fails, saying why, for any text that the page script does not write: then there is nobody
// to answer, as only the page script listens for replies.
Result<BridgeRequest> read_bridge_request(std::string_view text);

// The reply to the call `id`: its JSON result, or its error text as it is (which may hold any character).
std::string encode_bridge_reply(std::string_view id, const platform::CommandReply& reply);

}  // namespace orvanto::shell
