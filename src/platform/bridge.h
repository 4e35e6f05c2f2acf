#pragma once

#include <string_view>

#include "platform/app.h"
#include "platform/command.h"

// The backend-independent half of the shell's script bridge: what happens to a command call once a backend has
// unwrapped it from the web view.
namespace orvanto::platform {

// The shell's local scheme for embedded pages. A document whose URL has this scheme is a local page.
inline constexpr std::string_view LOCAL_SCHEME = "orvanto";

// One command call as it arrives from a page.
struct BridgeCall {
  std::string_view command;
  std::string_view args_json;  // one JSON value, normally an object
  BytesEncoding bytes_encoding = BytesEncoding::JsonArray;
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_url;  // the calling document's own URL
};

// Judges the call by the manifest's permission table (the page is local when the scheme of `page_url` is
// LOCAL_SCHEME, remote otherwise), runs the shell's standard commands itself and hands every other allowed call
// to `handler`. A refused call reaches no command. Answers every call exactly once: with the command's JSON
// result, or with an error text (the bridge's own texts are English and name the command). Never throws: a
// handler that throws is answered with an error text. Called on the main thread.
CommandReply dispatch_bridge_call(App& app, const CommandHandler& handler, const BridgeCall& call);

}  // namespace orvanto::platform
