#pragma once

#include <gtk/gtk.h>

#include <string>

namespace orvanto::gtk {

// Brings `window` to the front and focuses it. With the token of the launch that asked for it (a later launch, a
// notification that the user clicked), the display server grants that even though the request came from no input
// event of ours: Wayland's activation protocol takes the token, an X11 window manager the launch's time stamp, and
// the launcher's startup notification ends. Without a token it uses the display's current time.
void present_with_token(GtkWindow* window, const std::string& token);

}  // namespace orvanto::gtk
