#pragma once

#include <string>
#include <string_view>

// The two initialisation scripts that the main window's web view runs at the start of every document of its
// main frame. They are the whole bridge from the shell to the studio page beyond the export commands.
namespace orvanto::shell {

// Stores `device_id` in the page's local storage under "vrt-studio-device", but only in the document whose full
// address is exactly `start_url` and only when no non-empty value is stored there yet. Both texts enter the
// script as JSON string literals.
std::string device_script(std::string_view start_url, std::string_view device_id);

// Sets the page globals __ORVANTO_REPORT_EXPORT__ and __ORVANTO_SHELL__ to true in documents of `studio_origin`
// ("https://" HOST [":" PORT], a build constant) whose path is exactly "/my-studio/"; does nothing elsewhere.
std::string shell_flags_script(std::string_view studio_origin);

// The flags script for this build's studio origin.
std::string shell_flags_script();

}  // namespace orvanto::shell
