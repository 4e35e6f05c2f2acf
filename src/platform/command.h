#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvanto::platform {

class App;

// How the arguments' `bytes` member travels. The page-side bridge sends a well-formed byte array as one Base64
// string (much faster through the engine's message channel) and anything else unchanged, so that argument
// errors stay exactly those of the plain JSON form.
enum class BytesEncoding { JsonArray, Base64 };

// One command call of a page, made once by the backend from what the web view delivered and passed unchanged to
// the bridge and to the command.
struct BridgeCall {
  std::string_view command;
  std::string_view args_json;  // one JSON value, normally an object
  BytesEncoding bytes_encoding = BytesEncoding::JsonArray;
  std::string_view window_label;  // the calling window; its one web view has the same label
  // Which life of the calling window's page process made the call: a number of its own for every process that
  // the web view starts, never used again in this run. A reload in the same process keeps it.
  std::uint64_t page = 0;
  // Where the calling document was loaded from, and where the window's top document was loaded from (empty when
  // the calling document cannot know). Neither changes when a page rewrites its address with the history API.
  std::string_view page_url;
  std::string_view top_url;
};

// The answer to a call: the JSON text of the result, or the error text (which the bridge sends as a JSON string).
using CommandReply = Result<std::string>;

// One of the program's commands, by the name with which pages call it. `run` answers every call exactly once,
// on the main thread; it should not throw, and an exception that leaves it anyway becomes the call's error.
struct Command {
  std::string_view name;
  std::function<CommandReply(App&, const BridgeCall&)> run;
};
using CommandTable = std::vector<Command>;

}  // namespace orvanto::platform
