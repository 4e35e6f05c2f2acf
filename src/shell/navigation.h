#pragma once

#include <string_view>

#include "platform/app.h"

// The navigation policy of the main window: it shows the studio host's http and https pages and what the web view
// shows in place through other schemes (the local scheme, about:, data:, blob:); every other web address goes
// to the user's default browser. Other schemes (mailto:, tel:, ...) are refused and go nowhere: the page stays.
// New windows are never granted.
namespace orvanto::shell {

enum class NavigationVerdict {
  Allow,          // the web view loads the URL
  OpenInBrowser,  // the web view refuses it and the URL goes to the browser
  Deny,           // the web view refuses it and nothing else happens: no web address, or none that it can show
};

// Decides a navigation to `url` (normalised by the web view; `studio_host` in lower case). The local scheme,
// about:, data: and blob: are allowed, every other scheme than http and https denied; http and https are allowed
// when the URL's host is `studio_host`, whatever the
// port, user information, path, query or fragment. An http or https URL whose host cannot be read is sent to
// the browser, never shown; a text without a scheme, or with a NUL byte, is denied.
NavigationVerdict decide_navigation(std::string_view url, std::string_view studio_host);

// The navigation hook: applies `decide_navigation` for this build's studio host. Returns true to allow;
// otherwise hands the URL to `open_in_browser` when so decided and returns false.
bool check_navigation(platform::App& app, std::string_view url, platform::Gesture gesture);

// The new-window hook: hands the URL to `open_in_browser`. The shell then refuses the request, whatever the URL.
void handle_new_window(platform::App& app, std::string_view url, platform::Gesture gesture);

// Hands the URL's full text to the application's opener as a web address when the scheme is http or https, and
// does nothing otherwise; `gesture` says whether the user asked for it (then it is never capped). Never waits for
// the opener; a failure to start it, or a refusal, is dropped.
void open_in_browser(platform::App& app, std::string_view url, platform::Gesture gesture);

}  // namespace orvanto::shell
