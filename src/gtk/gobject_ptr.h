#pragma once

#include <glib-object.h>

#include <memory>

namespace orvanto::gtk {

// Calls `Free` on the pointer that a `std::unique_ptr` lets go of.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* pointer) const noexcept {
    Free(pointer);
  }
};

// A member that owns one reference to a GObject. Adopt owned references only: a borrowed pointer goes through
// `hold`, a new widget (floating until a container takes it) through `hold_new_widget`.
template <class T>
using GObjectPtr = std::unique_ptr<T, FreeWith<g_object_unref>>;

// A member that owns a reference-counted GLib value that is no GObject (GBytes, a user script), freed by `Free`.
template <class T, auto Free>
using GPtr = std::unique_ptr<T, FreeWith<Free>>;

// Takes a reference of its own to a borrowed object.
template <class T>
GObjectPtr<T> hold(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Takes the floating reference of a widget just made, so that it stays usable after its container lets it go
// (a destroyed window drops its children) until the holder does.
template <class T>
GObjectPtr<T> hold_new_widget(T* widget) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(widget)));
}

}  // namespace orvanto::gtk
