#pragma once

#include <string_view>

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
// The build embeds both files (embed_scripts); the window puts the longest request into both.
namespace orvanto::gtk {

inline constexpr std::string_view BRIDGE_WORLD = "orvanto-bridge";
inline constexpr std::string_view BRIDGE_HANDLER = "orvanto";

extern const std::string_view BRIDGE_RELAY_SCRIPT;

}  // namespace orvanto::gtk
