#pragma once

#include "gtk/engine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gtk/signals.h"
#include "platform/app.h"
#include "platform/command.h"

// WebKit's half of the shell's script bridge. Two scripts run at the start of every document of the window,
// frames included:
//  - the page script (shell/bridge_page.js, shell::BRIDGE_PAGE_SCRIPT), in the page's own script world, defines
//    window.__ORVANTO_BRIDGE__.invoke(command, args); it writes the call as one request text and hands it over
//    through a DOM event on the document;
//  - the relay script (bridge_relay.js beside this file), in an isolated script world that page scripts cannot
//    reach, takes the event and posts the request, unread, with the addresses that its document and the top
//    document were loaded from to the native message handler, which exists in that world only. Page scripts
//    therefore cannot forge the addresses by which the permission table judges a call, neither in the request nor
//    with the history API. A long address goes cut (shell::CUT_ADDRESS_MARK). It posts nothing longer than
//    shell::longest_request, and nothing at all from a
//    document that the handler, asked once, says can never call: it answers that document's calls itself with
//    the refusals that the handler gave (shell::never_callable_refusals).
// The build embeds both files (embed_scripts); the relay below puts the longest request into both.
namespace orvanto::gtk {

inline constexpr std::string_view BRIDGE_WORLD = "orvanto-bridge";
inline constexpr std::string_view BRIDGE_HANDLER = "orvanto";

extern const std::string_view BRIDGE_RELAY_SCRIPT;

// Adds `source` to run at the start of the documents that `scope` names, in the page's world or in `world`.
void add_page_script(WebKitUserContentManager* content, std::string_view source, platform::FrameScope scope,
                     const char* world);

// The native end of the relay for the window `label`: puts both scripts into `content` and answers each message
// of the relay with the shell's answer to its request (shell::answer_bridge_request), or whether its document may
// call at all. `page` names the life of the page process now serving the window.
class BridgeRelay {
 public:
  BridgeRelay(WebKitUserContentManager* content, platform::App& app, const platform::CommandTable& commands,
              std::string label, std::function<std::uint64_t()> page);
  BridgeRelay(const BridgeRelay&) = delete;
  BridgeRelay& operator=(const BridgeRelay&) = delete;

 private:
  static gboolean on_script_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);

  platform::App& m_app;
  const platform::CommandTable& m_commands;
  std::string m_label;
  std::function<std::uint64_t()> m_page;
  Connections m_connections;
};

}  // namespace orvanto::gtk
