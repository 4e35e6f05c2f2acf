#include "platform/bridge.h"

#include <glib.h>
#include <simdjson.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "base/json_text.h"
#include "manifest/program_permissions.h"

namespace orvanto::platform {

namespace {

std::string not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string not_allowed_text(const BridgeCall& call) {
  return "command " + std::string(call.command) + " not allowed on window " + std::string(call.window_label) +
         ", webview " + std::string(call.webview_label) + ", URL " + std::string(call.page_url);
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

manifest::PageOrigin page_origin(std::string_view url) {
  std::string owned(url);
  const char* scheme = g_uri_peek_scheme(owned.c_str());  // lower case, or none for a URL without a scheme
  return scheme != nullptr && scheme == LOCAL_SCHEME ? manifest::PageOrigin::Local : manifest::PageOrigin::Remote;
}

// Reads the string argument `key` of the call's JSON object.
Result<std::string> string_argument(const BridgeCall& call, std::string_view key) {
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(call.args_json);
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  std::string_view value;
  auto error = parser.iterate(padded).get(document);
  if (!error) error = document.get_object().get(object);
  if (!error) error = object.find_field_unordered(key).get_string().get(value);
  if (error == simdjson::NO_SUCH_FIELD) {
    return fail(invalid_args_text(
        call.command, key, "command " + std::string(call.command) + " missing required key " + std::string(key)));
  }
  if (error) return fail(invalid_args_text(call.command, key, simdjson::error_message(error)));
  return std::string(value);
}

Result<Window*> calling_window(App& app, const BridgeCall& call) {
  Window* window = app.window(call.window_label);
  if (window == nullptr) return fail("window " + std::string(call.window_label) + " not found");
  return window;
}

// Runs one of the shell's standard commands; none when the command is not one of them.
std::optional<CommandReply> run_standard_command(App& app, const BridgeCall& call) {
  if (call.command == manifest::APP_NAME_COMMAND) return json_string_literal(app.manifest().product_name);
  if (call.command == manifest::APP_VERSION_COMMAND) return json_string_literal(app.manifest().version);
  if (call.command == manifest::WINDOW_TITLE_COMMAND) {
    auto window = calling_window(app, call);
    if (!window) return fail(std::move(window.error()));
    auto title = (*window)->title();
    if (!title) return fail(std::move(title.error()));
    return json_string_literal(*title);
  }
  if (call.command == manifest::WINDOW_SET_TITLE_COMMAND) {
    auto title = string_argument(call, "title");
    if (!title) return fail(std::move(title.error()));
    auto window = calling_window(app, call);
    if (!window) return fail(std::move(window.error()));
    auto done = (*window)->set_title(*title);
    if (!done) return fail(std::move(done.error()));
    return std::string("null");
  }
  return std::nullopt;
}

CommandReply dispatch(App& app, const CommandHandler& handler, const BridgeCall& call) {
  const auto& table = app.manifest().permissions;
  manifest::CallContext context{.window_label = call.window_label,
                                .webview_label = call.webview_label,
                                .page = {.origin = page_origin(call.page_url), .url = call.page_url}};
  if (!table.allows(call.command, context)) {
    // A name that no permission mentions exists nowhere; saying so is more helpful than a refusal.
    if (!table.knows(call.command)) return fail(not_found_text(call.command));
    return fail(not_allowed_text(call));
  }
  if (auto reply = run_standard_command(app, call)) return std::move(*reply);
  if (!handler) return fail(not_found_text(call.command));
  auto reply = handler(Invocation{.command = call.command,
                                  .args_json = call.args_json,
                                  .bytes_encoding = call.bytes_encoding,
                                  .app = app,
                                  .window_label = call.window_label});
  if (!reply) return fail(not_found_text(call.command));
  return std::move(*reply);
}

}  // namespace

CommandReply dispatch_bridge_call(App& app, const CommandHandler& handler, const BridgeCall& call) {
  // Every call gets exactly one answer, even when a command breaks its promise not to throw.
  try {
    return dispatch(app, handler, call);
  } catch (const std::exception& error) {
    return fail("command " + std::string(call.command) + " failed: " + error.what());
  } catch (...) {
    return fail("command " + std::string(call.command) + " failed");
  }
}

}  // namespace orvanto::platform
