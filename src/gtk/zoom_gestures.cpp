/*
 * Turns Ctrl+wheel scrolls and touchpad pinches over a web view into zoom steps, which it hands to
 * a callback. A scroll watch sees wheel motion before the view does, and a zoom gesture set to the
 * capture phase sees pinches first. Both feed one shell::ZoomInput, which decides when a step is
 * due. The destructor removes the watch, then the signals, then the gesture, while the view is
 * still held.
 */
#include "gtk/zoom_gestures.h"

#include "gtk/compat.h"

namespace orvanto::gtk {

namespace {

// Maps a wheel notch's direction to the shell's notch. Any other direction gives none, so that
// notch makes no step, though the scroll is still kept from the page.
std::optional<shell::ZoomInput::Notch> notch(GdkScrollDirection direction) {
  using Notch = shell::ZoomInput::Notch;
  switch (direction) {
    case GDK_SCROLL_UP:
      return Notch::Up;
    case GDK_SCROLL_DOWN:
      return Notch::Down;
    case GDK_SCROLL_LEFT:
      return Notch::Left;
    case GDK_SCROLL_RIGHT:
      return Notch::Right;
    default:
      return std::nullopt;
  }
}

}  // namespace

ZoomGestures::ZoomGestures(WebKitWebView* view, std::function<void(shell::ZoomStep)> zoom)
    : m_view(hold(view)), m_pinch(compat::attach_zoom_gesture(GTK_WIDGET(view))), m_zoom(std::move(zoom)) {
  // Before the view's own handling, which hands every scroll to the page and reports it taken.
  m_scrolls = toolkit::watch_scrolls(GTK_WIDGET(view),
                                     [this](const toolkit::ScrollMotion& motion) { return on_scroll(motion); });
  // In the capture phase the pinch is seen before the view takes it.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_pinch.get()), GTK_PHASE_CAPTURE);
  m_connections.connect<&ZoomGestures::on_pinch_begin>(m_pinch.get(), "begin", this);
  m_connections.connect<&ZoomGestures::on_scale_changed>(m_pinch.get(), "scale-changed", this);
}

ZoomGestures::~ZoomGestures() {
  m_scrolls.reset();
  m_connections.disconnect_all();
  compat::detach_gesture(GTK_WIDGET(m_view.get()), m_pinch.get());
}

bool ZoomGestures::on_scroll(const toolkit::ScrollMotion& motion) {
  // Only Ctrl by itself zooms: Ctrl with any other modifier leaves the scroll to the page, and so
  // does a scroll without Ctrl.
  constexpr guint OTHER_MODIFIERS = GDK_SHIFT_MASK | compat::ALT_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
  if ((motion.modifiers & GDK_CONTROL_MASK) == 0 || (motion.modifiers & OTHER_MODIFIERS) != 0) {
    m_input.scroll_ended();
    return false;  // the page's
  }
  std::optional<shell::ZoomStep> step;
  switch (motion.kind) {
    // Ctrl is held here, so the end of a smooth scroll is kept from the page as well.
    case toolkit::ScrollMotion::Kind::Stop:
      m_input.scroll_ended();
      return true;
    case toolkit::ScrollMotion::Kind::Smooth:
      step = m_input.scroll(motion.dy);
      break;
    case toolkit::ScrollMotion::Kind::Notch:
      if (auto n = notch(motion.direction)) step = shell::ZoomInput::notch(*n);
      break;
  }
  if (step) m_zoom(*step);
  return true;
}

void ZoomGestures::on_pinch_begin(GtkGesture* gesture, GdkEventSequence* sequence, gpointer data) {
  auto* self = static_cast<ZoomGestures*>(data);
  // Only a touchpad's pinch: fingers on a touchscreen zoom the engine's own way.
  auto* event = gtk_gesture_get_last_event(gesture, sequence);
  if (event == nullptr || gdk_event_get_event_type(event) != GDK_TOUCHPAD_PINCH) {
    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  self->m_input.pinch_began();
}

void ZoomGestures::on_scale_changed(GtkGestureZoom*, gdouble scale, gpointer data) {
  auto* self = static_cast<ZoomGestures*>(data);
  // A scale change makes a step only when the input reports that one is due; otherwise nothing
  // happens.
  if (auto step = self->m_input.pinch(scale)) self->m_zoom(*step);
}

}  // namespace orvanto::gtk
