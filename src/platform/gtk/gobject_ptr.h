#pragma once

#include <glib-object.h>

#include <memory>

namespace orvanto::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

// A member that owns one reference to a GObject. Adopt owned references only: a floating widget belongs to its
// container, and a borrowed pointer is refed first.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace orvanto::platform::gtk
