#pragma once

#include <gdk/gdk.h>

#include <string_view>

#include "base/result.h"
#include "gtk/renderer.h"
#include "platform/app.h"

namespace orvanto::gtk {

// Opens `target` with the desktop's default application for it through GIO: a web address as it is, a folder as
// its file:// URI. The launch goes through the display's launch context, so the application that opens gets a
// startup notification (an activation token on Wayland) and comes to the front. Returns as soon as the launch has
// begun, without waiting for GIO to find and start the application; a launch that fails then is reported on
// standard error. Fails at once only when a folder's path cannot be written as a URI. The application gets none of
// the engine's own variables in `engine`.
Status open_with_default_application(GdkDisplay* display, platform::ExternalTarget kind, std::string_view target,
                                     const EngineOnlyEnvironment& engine);

}  // namespace orvanto::gtk
