#include "gtk/zoom_gestures.h"

namespace orvanto::gtk {

namespace {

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
    : m_view(hold(view)), m_pinch(GTK_GESTURE(gtk_gesture_zoom_new(GTK_WIDGET(view)))), m_zoom(std::move(zoom)) {
  // Before the view's own handler, which hands every scroll to the page and reports it taken.
  m_connections.connect<&ZoomGestures::on_scroll_event>(view, "scroll-event", this);
  // In the capture phase the pinch is seen before the view takes it.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_pinch.get()), GTK_PHASE_CAPTURE);
  m_connections.connect<&ZoomGestures::on_pinch_begin>(m_pinch.get(), "begin", this);
  m_connections.connect<&ZoomGestures::on_scale_changed>(m_pinch.get(), "scale-changed", this);
}

ZoomGestures::~ZoomGestures() {
  m_connections.disconnect_all();
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(m_pinch.get()));
}

gboolean ZoomGestures::on_scroll_event(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<ZoomGestures*>(data);
  {
    constexpr guint OTHER_MODIFIERS = GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
    if ((event->state & GDK_CONTROL_MASK) == 0 || (event->state & OTHER_MODIFIERS) != 0) {
      self->m_input.scroll_ended();
      return FALSE;  // the page's
    }
    std::optional<shell::ZoomStep> step;
    if (event->direction == GDK_SCROLL_SMOOTH) {
      if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event))) {
        self->m_input.scroll_ended();
        return TRUE;
      }
      step = self->m_input.scroll(event->delta_y);
    } else if (auto n = notch(event->direction)) {
      step = shell::ZoomInput::notch(*n);
    }
    if (step) self->m_zoom(*step);
    return TRUE;
  }
}

void ZoomGestures::on_pinch_begin(GtkGesture* gesture, GdkEventSequence* sequence, gpointer data) {
  auto* self = static_cast<ZoomGestures*>(data);
  // Only a touchpad's pinch: fingers on a touchscreen zoom the engine's own way.
  const GdkEvent* event = gtk_gesture_get_last_event(gesture, sequence);
  if (event == nullptr || event->type != GDK_TOUCHPAD_PINCH) {
    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  self->m_input.pinch_began();
}

void ZoomGestures::on_scale_changed(GtkGestureZoom*, gdouble scale, gpointer data) {
  auto* self = static_cast<ZoomGestures*>(data);
  if (auto step = self->m_input.pinch(scale)) self->m_zoom(*step);
}

}  // namespace orvanto::gtk
