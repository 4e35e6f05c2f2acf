#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "assets/asset_set.h"

namespace orvanto::platform::gtk {

// Serves `assets` under the shell's local scheme in every web view of `context`: the request path is the asset
// key, "/" standing for "/index.html"; the body is the asset exactly as stored, with a content type chosen by its
// extension and no other header. A missing asset is answered with a not-found error. The scheme is secure (so
// its pages may use secure-context features), local (so remote pages cannot load from it) and CORS-enabled (so
// its pages may fetch from their own origin).
//
// Call once per context, before any of its web views loads a page; `assets` must outlive `context`.
void register_local_scheme(WebKitWebContext* context, const assets::AssetSet& assets);

// The content type of a response for the asset key `key`, by its extension.
std::string_view local_content_type(std::string_view key);

}  // namespace orvanto::platform::gtk
