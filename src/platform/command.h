#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orvanto::platform {

class App;

// Who made a call: made once by the backend from what the web view delivered and passed unchanged to the bridge
// and to the command. New facts about the caller go here.
struct BridgeCall {
  std::string_view command;
  std::string_view window_label;  // the calling window; its one web view has the same label
  // Which life of the calling window's page process made the call: a number of its own for every process that
  // the web view starts, never used again in this run. A reload in the same process keeps it.
  std::uint64_t page = 0;
  // Where the calling document was loaded from, and where the window's top document was loaded from (empty when
  // the calling document cannot know). Neither changes when a page rewrites its address with the history API.
  std::string_view page_url;
  std::string_view top_url;
};

// A call's arguments as the page gave them: one JSON value, normally an object, and, when the page sent its
// `bytes` member as binary (the page script does so for every well-formed byte array), those bytes, which count in
// place of any `bytes` member of `json`. A command may move the bytes out.
struct CallArguments {
  std::string_view json;
  std::vector<std::uint8_t>* bytes = nullptr;
};

// The answer to a call: the JSON text of the result, or the error text.
using CommandReply = Result<std::string>;

// The most that a command reads of one call: the length of its argument text and the number of bytes sent beside
// it as binary. A longer call can only fail, so the bridge never carries one (see shell/bridge_wire.h).
struct CallLimits {
  std::size_t args_text = 0;
  std::size_t bytes = 0;
};

// One of the program's commands, by the name with which pages call it. `run` answers every call exactly once,
// on the main thread; it should not throw. An exception that leaves it anyway becomes the call's error:
// `failure_text`, ": " and the exception's text (or, when `failure_text` is empty, the bridge's own text).
struct Command {
  std::string_view name;
  std::function<CommandReply(App&, const BridgeCall&, const CallArguments&)> run;
  std::string_view failure_text = {};
  CallLimits limits = {};
};
using CommandTable = std::vector<Command>;

}  // namespace orvanto::platform
