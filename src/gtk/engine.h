#pragma once

// GTK and the web engine's API for the toolkit this build uses: GTK 3 with the engine's 4.1 API, or GTK 4 with its
// 6.0 API. `GTK_CHECK_VERSION(4, 0, 0)` tells the glue which; the differences live in gtk/compat.h.
#include <gtk/gtk.h>
#if GTK_CHECK_VERSION(4, 0, 0)
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif
