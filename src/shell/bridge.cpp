#include "shell/bridge.h"
#include "base/ascii.h"
#include "base/json_text.h"
#include "base/log.h"
#include "base/utf8.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "shell/bridge_wire.h"
#include "shell/local_pages.h"

namespace orvanto::shell {

namespace {

std::string not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

// An address in a refusal text, cut as a log line cuts it: the page may log the text or show it.
std::string shown_address(std::string_view address) {
  // The relay's own end of a cut address: the mark, the whole length and " bytes)".
  constexpr std::size_t LONGEST_CUT_END = 40;
  const std::size_t mark = address.find(CUT_ADDRESS_MARK);
  if (mark == std::string_view::npos || address.size() - mark > LONGEST_CUT_END) return logged_address(address);
  // Already cut by the relay, which says how long the whole address was: its start, cut further, and that.
  return std::string(cut_utf8(address.substr(0, mark), LOGGED_ADDRESS_BYTES)) + std::string(address.substr(mark));
}

std::string not_allowed_text(const platform::BridgeCall& call, std::string_view refused_url) {
  std::string text = "command " + std::string(call.command) + " not allowed on window " +
                     std::string(call.window_label) + ", webview " + std::string(call.window_label) + ", URL " +
                     shown_address(call.page_url);
  if (refused_url != call.page_url) text += ", top document " + shown_address(refused_url);
  return text;
}

manifest::CallContext context_of(const platform::BridgeCall& call, std::string_view url) {
  return {.window_label = call.window_label,
          .webview_label = call.window_label,
          .page = {.origin = has_scheme(url, LOCAL_SCHEME) ? manifest::PageOrigin::Local : manifest::PageOrigin::Remote,
                   .url = url}};
}

// Whether the table allows `command` to the document at `url`. A cut address is allowed nothing: what was cut
// off might have made it match no grant, and its start alone might match one by accident.
bool allows(const manifest::PermissionTable& table, std::string_view command, const platform::BridgeCall& call,
            std::string_view url) {
  return !is_cut_address(url) && table.allows(command, context_of(call, url));
}

bool allows_some_command(const manifest::PermissionTable& table, const platform::BridgeCall& call,
                         std::string_view url) {
  return !is_cut_address(url) && table.allows_some_command(context_of(call, url));
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

// The reply to a command that threw.
platform::CommandReply failure(const platform::CommandTable& commands, std::string_view command,
                               std::optional<std::string_view> cause) {
  for (const auto& entry : commands) {
    if (entry.name == command && !entry.failure_text.empty())
      return fail(std::string(entry.failure_text) + ": " + std::string(cause.value_or("unknown exception")));
  }
  std::string text = "command " + std::string(command) + " failed";
  if (cause) text.append(": ").append(*cause);
  return fail(std::move(text));
}

}  // namespace

bool is_cut_address(std::string_view address) {
  return address.find(CUT_ADDRESS_MARK) != std::string_view::npos;
}

std::optional<std::string> never_callable_refusals(const manifest::PermissionTable& table,
                                                   const platform::BridgeCall& call) {
  if (allows_some_command(table, call, call.page_url) && allows_some_command(table, call, call.top_url))
    return std::nullopt;
  std::string json = "{";
  for (const auto& name : table.known_commands()) {
    platform::BridgeCall named = call;
    named.command = name;
    // The first of the two documents that refuses it, in the order in which a call is judged.
    std::string_view refused = allows(table, name, call, call.page_url) ? call.top_url : call.page_url;
    if (json.size() > 1) json += ',';
    json += json_string_literal(name) + ':' + json_string_literal(not_allowed_text(named, refused));
  }
  return json + "}";
}

platform::CommandReply dispatch_bridge_call(platform::App& app, const platform::CommandTable& commands,
                                            const platform::BridgeCall& call, std::string_view args_json,
                                            std::optional<std::string_view> bytes_base64) {
  const auto& table = app.manifest().permissions;
  for (std::string_view url : {call.page_url, call.top_url}) {
    if (allows(table, call.command, call, url)) continue;
    // A name that no permission mentions exists nowhere; saying so is more helpful than a refusal.
    if (!table.knows(call.command)) return fail(not_found_text(call.command));
    return fail(not_allowed_text(call, url));
  }
  const platform::Command* command = nullptr;
  for (const auto& entry : commands) {
    if (entry.name == call.command) command = &entry;
  }
  if (command == nullptr) return fail(not_found_text(call.command));
  // Decoded only now: a refused call costs no decoding.
  std::vector<std::uint8_t> bytes;
  platform::CallArguments args{.json = args_json};
  if (bytes_base64) {
    if (auto decoded = decode_base64(*bytes_base64, bytes); !decoded)
      return fail(invalid_args_text(call.command, "bytes", decoded.error()));
    args.bytes = &bytes;
  }
  return command->run(app, call, args);
}

std::optional<std::string> answer_bridge_request(platform::App& app, const platform::CommandTable& commands,
                                                 platform::BridgeCall call, std::string_view request) {
  // The one place where an exception ends: every call gets exactly one answer, even when a command breaks its
  // promise not to throw, and nothing throws into the backend's event loop.
  std::string id;
  std::string command;  // outlives the request for the handlers below
  try {
    if (request.size() > longest_request(commands)) return std::nullopt;
    auto read = read_bridge_request(request);
    if (!read) return std::nullopt;
    id = std::move(read->id);
    command = std::move(read->command);
    call.command = command;
    return encode_bridge_reply(id, dispatch_bridge_call(app, commands, call, read->args_json, read->bytes_base64));
  } catch (const std::bad_alloc&) {
    if (id.empty()) return std::nullopt;
    return encode_bridge_reply(id, failure(commands, call.command, "out of memory"));
  } catch (const std::exception& error) {
    if (id.empty()) return std::nullopt;
    return encode_bridge_reply(id, failure(commands, call.command, error.what()));
  } catch (...) {
    if (id.empty()) return std::nullopt;
    return encode_bridge_reply(id, failure(commands, call.command, std::nullopt));
  }
}

}  // namespace orvanto::shell
