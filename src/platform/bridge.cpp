/*
 * Answers one command call from a page. dispatch_bridge_call wraps dispatch in a catch-all, so an
 * exception still becomes an error reply. dispatch first checks the manifest's permission table
 * against both the calling document's URL and the top document's URL; each URL is judged local or
 * remote by its scheme. It then looks the command up among the standard entries by their
 * "GROUP:NAME" spelling, then in the program's table by exact name. A name found in neither fails
 * as not found. The standard commands read their arguments from the call's JSON and act on the
 * window that carries the call's label.
 */
#include "platform/bridge.h"

#include <simdjson.h>

#include <array>
#include <exception>
#include <string>
#include <utility>

#include "base/json_text.h"

namespace orvanto::platform {

namespace {

std::string not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string not_allowed_text(const BridgeCall& call, std::string_view refused_url) {
  std::string text = "command " + std::string(call.command) + " not allowed on window " +
                     std::string(call.window_label) + ", webview " + std::string(call.window_label) + ", URL " +
                     std::string(call.page_url);
  if (refused_url != call.page_url) text += ", top document " + std::string(refused_url);
  return text;
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// Compares the scheme in place, as GLib's scheme helpers would intern every scheme they meet.
bool has_local_scheme(std::string_view url) {
  // The length test keeps the index in range. "orvanto:" passes, while "orvanto" alone and
  // "orvantox:…" fail.
  if (url.size() <= LOCAL_SCHEME.size() || url[LOCAL_SCHEME.size()] != ':') return false;
  for (size_t i = 0; i < LOCAL_SCHEME.size(); ++i) {
    char c = url[i];
    // Only ASCII capitals are lowered, so "ORVANTO:x" is local and other bytes are compared as
    // they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != LOCAL_SCHEME[i]) return false;
  }
  return true;
}

// The web view label is taken from the window label, because a window's one web view shares its
// label.
manifest::CallContext context_of(const BridgeCall& call, std::string_view url) {
  return {.window_label = call.window_label,
          .webview_label = call.window_label,
          .page = {.origin = has_local_scheme(url) ? manifest::PageOrigin::Local : manifest::PageOrigin::Remote,
                   .url = url}};
}

// Reads the string argument `key` of the call's JSON object.
Result<std::string> string_argument(const BridgeCall& call, std::string_view key) {
  // A fresh parser and a padded copy of the arguments are made for each call, because simdjson's
  // on-demand parser needs padding after the text.
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(call.args_json);
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  std::string_view value;
  auto error = parser.iterate(padded).get(document);
  if (!error) error = document.get_object().get(object);
  if (!error) error = object.find_field_unordered(key).get_string().get(value);
  // Only a missing key gets its own wording. Text that is not JSON, a non-object, or a wrong type
  // such as {"title":3} falls to simdjson's message.
  if (error == simdjson::NO_SUCH_FIELD) {
    return fail(invalid_args_text(
        call.command, key, "command " + std::string(call.command) + " missing required key " + std::string(key)));
  }
  if (error) return fail(invalid_args_text(call.command, key, simdjson::error_message(error)));
  // The copy is needed because `value` points into `padded`, which dies on return.
  return std::string(value);
}

Result<Window*> calling_window(App& app, const BridgeCall& call) {
  Window* window = app.window(call.window_label);
  if (window == nullptr) return fail("window " + std::string(call.window_label) + " not found");
  return window;
}

CommandReply app_name(App& app, const BridgeCall&) {
  return json_string_literal(app.manifest().product_name);
}

CommandReply app_version(App& app, const BridgeCall&) {
  return json_string_literal(app.manifest().version);
}

CommandReply window_title(App& app, const BridgeCall& call) {
  Window* window = TRY(calling_window(app, call));
  return json_string_literal(TRY(window->title()));
}

CommandReply window_set_title(App& app, const BridgeCall& call) {
  // The argument is checked before the window is looked up, so a call without "title" fails on its
  // arguments even when the window is gone.
  std::string title = TRY(string_argument(call, "title"));
  Window* window = TRY(calling_window(app, call));
  TRY(window->set_title(title));
  // A command with nothing to return answers with JSON null.
  return std::string("null");
}

struct StandardEntry {
  manifest::StandardCommand command;
  CommandReply (*run)(App&, const BridgeCall&);
};

// The queries are harmless and in the default sets; changing the window's title is in none.
constexpr StandardEntry STANDARD[] = {
    {{.group = "app", .name = "name", .in_default_set = true}, app_name},
    {{.group = "app", .name = "version", .in_default_set = true}, app_version},
    {{.group = "window", .name = "title", .in_default_set = true}, window_title},
    {{.group = "window", .name = "set_title", .in_default_set = false}, window_set_title},
};

// Builds, at compile time, the array of just the command descriptions, so standard_commands() can
// hand out a span over static storage.
constexpr auto STANDARD_COMMANDS = [] {
  std::array<manifest::StandardCommand, std::size(STANDARD)> commands{};
  for (size_t i = 0; i < commands.size(); ++i)
    commands[i] = STANDARD[i].command;
  return commands;
}();

// Whether `name` is the page's "GROUP:NAME" spelling of `command`.
bool spells(std::string_view name, const manifest::StandardCommand& command) {
  // The exact length makes the prefix and the suffix meet at the colon without overlapping.
  // "app:name" has 8 = 3 + 1 + 4 characters and matches; "appname" and "app:names" fail.
  return name.size() == command.group.size() + 1 + command.name.size() && name.starts_with(command.group) &&
         name[command.group.size()] == ':' && name.ends_with(command.name);
}

CommandReply dispatch(App& app, const CommandTable& commands, const BridgeCall& call) {
  const auto& table = app.manifest().permissions;
  // Both URLs must pass. An empty top_url has no local scheme and is judged as a remote page.
  for (std::string_view url : {call.page_url, call.top_url}) {
    if (table.allows(call.command, context_of(call, url))) continue;
    // A name that no permission mentions exists nowhere; saying so is more helpful than a refusal.
    if (!table.knows(call.command)) return fail(not_found_text(call.command));
    // The refusal names whichever URL failed; the top document is added only when it differs from
    // the page URL.
    return fail(not_allowed_text(call, url));
  }
  // Standard entries are searched first, so a program command spelled like one of them is never
  // reached.
  for (const auto& entry : STANDARD) {
    if (spells(call.command, entry.command)) return entry.run(app, call);
  }
  for (const auto& command : commands) {
    if (command.name == call.command) return command.run(app, call);
  }
  // The call was permitted, but neither table holds a command by that name.
  return fail(not_found_text(call.command));
}

}  // namespace

std::span<const manifest::StandardCommand> standard_commands() {
  return STANDARD_COMMANDS;
}

CommandReply dispatch_bridge_call(App& app, const CommandTable& commands, const BridgeCall& call) {
  // Every call gets exactly one answer, even when a command breaks its promise not to throw.
  try {
    return dispatch(app, commands, call);
  } catch (const std::exception& error) {
    // The exception's own text follows the command name.
    return fail("command " + std::string(call.command) + " failed: " + error.what());
  } catch (...) {
    return fail("command " + std::string(call.command) + " failed");
  }
}

}  // namespace orvanto::platform
