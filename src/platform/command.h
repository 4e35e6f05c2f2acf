#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvanto::platform {

class App;

// How the arguments' `bytes` member travels. The page-side bridge sends a well-formed byte array as one Base64
// string (much faster through the engine's message channel) and anything else unchanged, so that argument
// errors stay exactly those of the plain JSON form.
enum class BytesEncoding { JsonArray, Base64 };

// One command call of a page, after the permission table has allowed it.
struct Invocation {
  std::string_view command;
  std::string_view args_json;  // one JSON object
  BytesEncoding bytes_encoding = BytesEncoding::JsonArray;
  App& app;
  std::string_view window_label;
};

// The answer to a call: the JSON text of the result, or the error text (which the bridge sends as a JSON string).
using CommandReply = Result<std::string>;

// The program's command handler: answers a call of one of its commands, or none for a name it does not know.
// Never throws.
using CommandHandler = std::function<std::optional<CommandReply>(const Invocation&)>;

}  // namespace orvanto::platform
