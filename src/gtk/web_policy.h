#pragma once

#include <webkit2/webkit2.h>

// What the window's web engine keeps and what it refuses, beyond the navigation policy: cookies kept on disk and
// the support switch that turns the web inspector on.
namespace orvanto::gtk {

// Keeps cookies in an SQLite file in `data_dir`, beside the other website data, so that persistent cookies
// (from script or from a response header) survive a restart; session cookies still end with the program.
void keep_cookies(WebKitWebsiteDataManager* data, const char* data_dir);

// Whether the support switch ORVANTO_STUDIO_INSPECTOR=1 is set in the environment.
bool inspector_switch_on();

// With the support switch: the engine writes the pages' console messages to its standard output, which from
// here on is the program's standard error. Call before the first web process starts.
void send_console_to_standard_error(WebKitSettings* settings);

}  // namespace orvanto::gtk
