#pragma once

#include <string_view>

#include "manifest/permissions.h"
#include "platform/app.h"
#include "platform/command.h"

// The backend-independent half of the shell's script bridge: what happens to a command call once a backend has
// unwrapped it from the web view.
namespace orvanto::shell {

// The shell's local scheme for embedded pages. A document whose URL has this scheme is a local page.
inline constexpr std::string_view LOCAL_SCHEME = "orvanto";

// Judges the call by the manifest's permission table and hands an allowed call to the command of that name in
// `commands`; the shell offers no commands of its own. The table must allow the command both for the
// calling document and for the window's top document (each local when its URL has LOCAL_SCHEME, remote
// otherwise), so that a frame of an allowed page inside another page is refused. A refused call reaches no
// command. Answers every call exactly once: with the command's JSON result, or with an error text (the bridge's
// own texts are English and name the command). Never throws: a command that throws is answered with an error
// text. Called on the main thread.
platform::CommandReply dispatch_bridge_call(platform::App& app, const platform::CommandTable& commands,
                                            const platform::BridgeCall& call);

}  // namespace orvanto::shell
