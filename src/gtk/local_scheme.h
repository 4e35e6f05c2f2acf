#pragma once

#include "gtk/engine.h"

#include "assets/asset_set.h"

namespace orvanto::gtk {

// Serves `assets` under the shell's local scheme in every web view of `context`. The request path, as the URL
// carries it (not percent-decoded, without the query), is the asset key, "/" standing for "/index.html"; the
// host is not looked at. The answer is status 200 with the asset exactly as stored and a Content-Type header
// chosen by the extension, and no other header; a missing asset fails the request with G_IO_ERROR_NOT_FOUND.
// The scheme is secure, so its pages are secure contexts, and local, so pages from the network can neither
// load nor open anything from it.
//
// Call once per context, before any of its web views loads a page; `assets` must outlive `context`.
void register_local_scheme(WebKitWebContext* context, const assets::AssetSet& assets);

}  // namespace orvanto::gtk
