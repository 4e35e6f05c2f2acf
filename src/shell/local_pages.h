#pragma once

#include <string_view>

// The shell's local pages: the embedded boot page, served by the window itself under a scheme of its own.
namespace orvanto::shell {

// The local scheme. A document whose URL has this scheme is a local page.
inline constexpr std::string_view LOCAL_SCHEME = "orvanto";

// The boot page: the loading state at start, and the failure screen in its failed state.
inline constexpr std::string_view BOOT_PAGE_URL = "orvanto://localhost/index.html";
static_assert(BOOT_PAGE_URL.starts_with(LOCAL_SCHEME) && BOOT_PAGE_URL.substr(LOCAL_SCHEME.size()).starts_with("://"));

}  // namespace orvanto::shell
