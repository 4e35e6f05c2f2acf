#include "gtk/message_bar.h"

#include "gtk/compat.h"
#include "gtk/signals.h"

#include <string>

#include "base/no_throw.h"

namespace orvanto::gtk {

namespace {

constexpr const char* BAR_CLASS = "orvanto-message-bar";

// The bars' look, after the theme's info bar: a warm tint of the window's colour with a line under it, in every kind
// (the kind's class is there for a theme that tells them apart).
constexpr const char* BAR_CSS = R"(
.orvanto-message-bar {
  background-color: mix(@theme_bg_color, #f57900, 0.08);
  color: @theme_fg_color;
  border-bottom: 1px solid alpha(@theme_fg_color, 0.15);
}
)";

const char* kind_class(GtkMessageType type) {
  switch (type) {
    case GTK_MESSAGE_INFO:
      return "info";
    case GTK_MESSAGE_WARNING:
      return "warning";
    case GTK_MESSAGE_QUESTION:
      return "question";
    case GTK_MESSAGE_ERROR:
      return "error";
    case GTK_MESSAGE_OTHER:
      break;
  }
  return "other";
}

// The bars' style, for the whole display from the first bar made on.
void add_bar_style() {
  static GtkCssProvider* const style = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    compat::load_css(provider, BAR_CSS);
    compat::add_display_css(provider);
    return provider;
  }();
  (void)style;
}

#if GTK_CHECK_VERSION(4, 0, 0)
// GTK 4 keeps no current event for a button's "clicked" handler to ask for: the bar notes the time of each click
// and key press on it before its buttons see them.
void note_input_times(GtkWidget* bar, std::uint32_t* time) {
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  g_signal_connect(legacy, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
                     switch (gdk_event_get_event_type(event)) {
                       case GDK_BUTTON_PRESS:
                       case GDK_BUTTON_RELEASE:
                       case GDK_KEY_PRESS:
                       case GDK_KEY_RELEASE:
                       case GDK_TOUCH_BEGIN:
                       case GDK_TOUCH_END:
                         *static_cast<std::uint32_t*>(data) = gdk_event_get_time(event);
                         break;
                       default:
                         break;
                     }
                     return FALSE;
                   }),
                   time);
  gtk_widget_add_controller(bar, legacy);
}
#endif

GtkWidget* bar_button(void (*clicked)(MessageBar*), MessageBar* bar) {
  GtkWidget* button = gtk_button_new_with_label("");
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(clicked), bar);
  return button;
}

}  // namespace

MessageArea::MessageArea(GtkWidget* view)
    : m_box(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))), m_overlay(GTK_OVERLAY(gtk_overlay_new())) {
  compat::set_child(GTK_WIDGET(m_overlay), view);
  compat::box_append_filling(m_box, GTK_WIDGET(m_overlay));
}

void MessageArea::add_over_page(GtkWidget* widget) {
  gtk_overlay_add_overlay(m_overlay, widget);
}

MessageBar::MessageBar(MessageArea& area, BarPlace place, BarClose close, OnResponse on_response)
    : m_area(area), m_place(place), m_close(close), m_on_response(std::move(on_response)) {}

MessageBar::~MessageBar() {
  if (m_bar == nullptr) return;
  for (GtkWidget* button : {m_button, m_second_button, m_close_button})
    if (button != nullptr) g_signal_handlers_disconnect_by_data(button, this);
}

void MessageBar::respond(BarResponse response) {
  no_throw([&] { m_on_response(response); });
}

void MessageBar::make() {
  add_bar_style();
  // The text column and the buttons, spaced as the theme's info bar spaces its content and its action area.
  m_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  compat::add_css_class(m_bar, BAR_CLASS);
  m_text = GTK_LABEL(gtk_label_new(nullptr));
  // An overlay gives its bar the height for no particular width, which a wrapping label would make tall.
  if (m_place == BarPlace::OverPage)
    gtk_label_set_ellipsize(m_text, PANGO_ELLIPSIZE_MIDDLE);
  else
    compat::set_label_wrap(m_text, true);
  gtk_label_set_xalign(m_text, 0);
  // The text, and the progress line under it once it is asked for.
  m_column = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_valign(GTK_WIDGET(m_column), GTK_ALIGN_CENTER);
  for (auto* margin : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end, &gtk_widget_set_margin_top,
                       &gtk_widget_set_margin_bottom})
    margin(GTK_WIDGET(m_column), 8);
  compat::box_append(m_column, GTK_WIDGET(m_text));
  compat::box_append_filling(GTK_BOX(m_bar), GTK_WIDGET(m_column));
  GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  for (auto* margin : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end, &gtk_widget_set_margin_top,
                       &gtk_widget_set_margin_bottom})
    margin(actions, 5);
  m_button = bar_button([](MessageBar* self) { self->respond(BarResponse::Button); }, this);
  m_second_button = bar_button([](MessageBar* self) { self->respond(BarResponse::SecondButton); }, this);
  compat::box_append(GTK_BOX(actions), m_button);
  compat::box_append(GTK_BOX(actions), m_second_button);
  compat::box_append(GTK_BOX(m_bar), actions);
  if (m_close == BarClose::Offered) {
    m_close_button = compat::icon_button("window-close-symbolic");
    gtk_widget_set_valign(m_close_button, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_end(m_close_button, 5);
    g_signal_connect_swapped(m_close_button, "clicked",
                             G_CALLBACK(+[](MessageBar* self) { self->respond(BarResponse::Closed); }), this);
    compat::box_append(GTK_BOX(m_bar), m_close_button);
  }
#if GTK_CHECK_VERSION(4, 0, 0)
  note_input_times(m_bar, &m_input_time);
#endif
  compat::hide_until_shown(m_bar);  // shown and hidden only here
  if (m_place == BarPlace::OverPage) {
    gtk_widget_set_valign(m_bar, GTK_ALIGN_END);
    gtk_widget_set_halign(m_bar, GTK_ALIGN_FILL);
    gtk_overlay_add_overlay(m_area.m_overlay, m_bar);
  } else {
    compat::box_prepend(m_area.m_box, m_bar);  // above the web view and any bar made before
  }
}

void MessageBar::show(GtkMessageType type, std::string_view text, std::optional<std::string_view> button,
                      std::optional<std::string_view> second_button) {
  if (m_bar == nullptr) make();
  if (m_kind != nullptr) compat::remove_css_class(m_bar, m_kind);
  m_kind = kind_class(type);
  compat::add_css_class(m_bar, m_kind);
  gtk_label_set_text(m_text, std::string(text).c_str());
  if (button) gtk_button_set_label(GTK_BUTTON(m_button), std::string(*button).c_str());
  gtk_widget_set_visible(m_button, button.has_value());
  if (second_button) gtk_button_set_label(GTK_BUTTON(m_second_button), std::string(*second_button).c_str());
  gtk_widget_set_visible(m_second_button, second_button.has_value());
  if (m_progress != nullptr) gtk_widget_set_visible(GTK_WIDGET(m_progress), FALSE);
  gtk_widget_set_visible(m_bar, TRUE);
}

void MessageBar::show_progress(std::string_view text, std::optional<double> fraction) {
  if (m_bar == nullptr) return;  // nothing shown to add it to
  if (m_progress == nullptr) {
    m_progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_progress_bar_set_pulse_step(m_progress, 0.1);
    compat::box_append(m_column, GTK_WIDGET(m_progress));
  }
  gtk_label_set_text(m_text, std::string(text).c_str());
  if (fraction)
    gtk_progress_bar_set_fraction(m_progress, *fraction);
  else
    gtk_progress_bar_pulse(m_progress);
  gtk_widget_set_visible(GTK_WIDGET(m_progress), TRUE);
}

void MessageBar::hide() {
  if (m_bar != nullptr) gtk_widget_set_visible(m_bar, FALSE);
}

std::uint32_t MessageBar::response_time() const {
#if GTK_CHECK_VERSION(4, 0, 0)
  return m_input_time;
#else
  return compat::current_event_time();
#endif
}

}  // namespace orvanto::gtk
