#pragma once

#include <gdk/gdk.h>

#include <string_view>

#include "base/result.h"
#include "platform/app.h"

namespace orvanto::platform::gtk {

// Opens `target` with the desktop's default application for it through GIO: a web address as it is, a folder as
// its file:// URI. The launch goes through the display's launch context, so the application that opens gets a
// startup notification (an activation token on Wayland) and comes to the front. Fails with GIO's reason.
Status open_with_default_application(GdkDisplay* display, ExternalTarget kind, std::string_view target);

}  // namespace orvanto::platform::gtk
