#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "manifest/permissions.h"
#include "platform/app.h"
#include "platform/command.h"

// The backend-independent half of the shell's script bridge: what happens to a command call once a backend has
// unwrapped it from the web view.
namespace orvanto::shell {

// The addresses of a call (`BridgeCall::page_url` and `top_url`) come from the backend's relay, which never sends
// more than a few KiB of one: a longer address arrives as its start, CUT_ADDRESS_MARK, and its whole length,
// e.g. "data:text/html,xxxx… (1463763 bytes)". Addresses as documents have them are ASCII (their other
// characters percent-encoded), so the mark never appears in a whole one. A cut address is allowed no command,
// and refusal texts cut every address as a log line does (base/log.h), so a document's long address is never
// copied over and over on the main thread.
inline constexpr std::string_view CUT_ADDRESS_MARK = "… (";

// Whether `address` is one that the relay cut.
bool is_cut_address(std::string_view address);

// Judges the call by the manifest's permission table and hands an allowed call to the command of that name in
// `commands`, with the arguments `args_json` and, when the page sent them as binary, the Base64 text of its bytes
// (decoded only once the call is allowed); the shell offers no commands of its own. The table must allow the
// command both for the calling document and for the window's top document (each local when its URL has
// LOCAL_SCHEME of local_pages.h, remote otherwise), so that a frame of an allowed page inside another page is refused.
// A refused call reaches no command. Answers with the command's JSON result, or with an error text (the bridge's own
// texts are English and name the command). A command that throws throws through this function; `answer_bridge_request`
// catches it.
platform::CommandReply dispatch_bridge_call(platform::App& app, const platform::CommandTable& commands,
                                            const platform::BridgeCall& call, std::string_view args_json,
                                            std::optional<std::string_view> bytes_base64 = std::nullopt);

// What every call of a document that can never call is answered, or none when it may call something: a document
// can never call when the table allows no command both to it and to the window's top document, as
// `dispatch_bridge_call` requires (the `command` of `call` plays no part). The answer is the JSON text of an object
// that gives, for each command name that the table knows, the refusal that `dispatch_bridge_call` would give; any
// other name is "not found". The relay of such a document answers its calls from this object and posts nothing
// more, so a frame of another origin cannot keep the shell busy with requests that it would only refuse.
std::optional<std::string> never_callable_refusals(const manifest::PermissionTable& table,
                                                   const platform::BridgeCall& call);

// Answers one request of the page script (bridge_wire.h) from the caller that `call` describes (its `command` is
// taken from the request): reads it, dispatches it and encodes the reply. None for a text that the page script
// does not write, which nobody would receive, and for one longer than `longest_request(commands)`, which the page
// script refuses itself. Every request of the page script gets exactly one reply, also when
// a command throws. Never throws. Called on the main thread.
std::optional<std::string> answer_bridge_request(platform::App& app, const platform::CommandTable& commands,
                                                 platform::BridgeCall call, std::string_view request);

}  // namespace orvanto::shell
