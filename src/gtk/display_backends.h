#pragma once

// GDK with the declarations of each display backend that this GTK build has (Wayland, X11), for the glue that
// asks which one the window is on.
#include <gtk/gtk.h>
#if GTK_CHECK_VERSION(4, 0, 0)
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#else
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#endif
#ifdef GDK_WINDOWING_X11
// Xlib defines Status as a macro for int, which would hide our own Status type.
#undef Status
#endif
