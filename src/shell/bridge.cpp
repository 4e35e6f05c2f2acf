#include "shell/bridge.h"

#include <exception>
#include <string>
#include <utility>

namespace orvanto::shell {

namespace {

std::string not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string not_allowed_text(const platform::BridgeCall& call, std::string_view refused_url) {
  std::string text = "command " + std::string(call.command) + " not allowed on window " +
                     std::string(call.window_label) + ", webview " + std::string(call.window_label) + ", URL " +
                     std::string(call.page_url);
  if (refused_url != call.page_url) text += ", top document " + std::string(refused_url);
  return text;
}

// Compares the scheme in place, as GLib's scheme helpers would intern every scheme they meet.
bool has_local_scheme(std::string_view url) {
  if (url.size() <= LOCAL_SCHEME.size() || url[LOCAL_SCHEME.size()] != ':') return false;
  for (size_t i = 0; i < LOCAL_SCHEME.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != LOCAL_SCHEME[i]) return false;
  }
  return true;
}

manifest::CallContext context_of(const platform::BridgeCall& call, std::string_view url) {
  return {.window_label = call.window_label,
          .webview_label = call.window_label,
          .page = {.origin = has_local_scheme(url) ? manifest::PageOrigin::Local : manifest::PageOrigin::Remote,
                   .url = url}};
}

platform::CommandReply dispatch(platform::App& app, const platform::CommandTable& commands,
                                const platform::BridgeCall& call) {
  const auto& table = app.manifest().permissions;
  for (std::string_view url : {call.page_url, call.top_url}) {
    if (table.allows(call.command, context_of(call, url))) continue;
    // A name that no permission mentions exists nowhere; saying so is more helpful than a refusal.
    if (!table.knows(call.command)) return fail(not_found_text(call.command));
    return fail(not_allowed_text(call, url));
  }
  for (const auto& command : commands) {
    if (command.name == call.command) return command.run(app, call);
  }
  return fail(not_found_text(call.command));
}

}  // namespace

platform::CommandReply dispatch_bridge_call(platform::App& app, const platform::CommandTable& commands,
                                            const platform::BridgeCall& call) {
  // Every call gets exactly one answer, even when a command breaks its promise not to throw.
  try {
    return dispatch(app, commands, call);
  } catch (const std::exception& error) {
    return fail("command " + std::string(call.command) + " failed: " + error.what());
  } catch (...) {
    return fail("command " + std::string(call.command) + " failed");
  }
}

}  // namespace orvanto::shell
