#pragma once

// GDK with the declarations of each display backend that this GTK build has (Wayland, X11), for the glue that
// asks which one the window is on.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib defines Status as a macro for int, which would hide our own Status type.
#undef Status
#endif
