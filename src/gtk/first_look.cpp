#include "gtk/first_look.h"

#include "gtk/compat.h"
#include "gtk/signals.h"
#include "gtk/toolkit.h"

#include <malloc.h>

#include <cmath>
#include <string>

#include "gtk/page_scripts.h"
#include "shell/texts.h"

namespace orvanto::gtk {

namespace fl = shell::first_look;

namespace {

// The world of first_look_paint.js (page_scripts.h) and the handler that it posts to.
constexpr const char* WORLD = "orvanto-first-look";
constexpr const char* HANDLER = "orvantoFirstLook";
// The window's style class while the look is up, which its background rule selects.
constexpr const char* WINDOW_CLASS = "orvanto-first-look";
// How long after the look ends its freed memory goes back to the system: by then the renderer has let go of what
// it made for the look (on GTK 4 with the GL renderer, the drawing area's surface and its textures, about 25 MiB of
// the heap), which the allocator would otherwise keep for the rest of the run.
constexpr std::chrono::milliseconds GIVE_BACK_AFTER{1000};

void set_source(cairo_t* cr, fl::Rgb colour) {
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

void add_stop(cairo_pattern_t* pattern, double offset, fl::Rgb colour) {
  cairo_pattern_add_color_stop_rgb(pattern, offset, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

std::string css_colour(fl::Rgb colour) {
  char text[8];
  g_snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

// A layout in the widget's own font family (the page's `system-ui`) at `size` CSS pixels.
GObjectPtr<PangoLayout> text_layout(GtkWidget* widget, std::string_view text, double size, PangoWeight weight) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, std::string(text).c_str());
  PangoFontDescription* font =
      pango_font_description_copy(pango_context_get_font_description(gtk_widget_get_pango_context(widget)));
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  return GObjectPtr<PangoLayout>(layout);
}

int layout_height(PangoLayout* layout) {
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return logical.height;
}

int layout_width(PangoLayout* layout) {
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return logical.width;
}

}  // namespace

FirstLook::FirstLook(WebKitUserContentManager* content) : m_content(hold(content)) {
  // Registered before the web view exists: the engine gives a script world its `webkit` object when the world is
  // made for the page, so a handler added later is missing in the first documents.
  g_signal_connect(content, (std::string("script-message-received::") + HANDLER).c_str(),
                   G_CALLBACK(guarded<&FirstLook::on_painted>), this);
  compat::register_message_handler(content, HANDLER, WORLD);
  m_script.reset(webkit_user_script_new_for_world(
      std::string(FIRST_LOOK_PAINT_SCRIPT).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, m_script.get());
}

void FirstLook::cover(GtkWindow* window, WebKitWebView* view) {
  m_window = hold(window);
  m_view = hold(view);
  // Dark under a dark theme, as the boot page and the studio (`prefers-color-scheme`) are then.
  gboolean prefers_dark = FALSE;
  g_autofree char* theme_name = nullptr;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-application-prefer-dark-theme", &prefers_dark,
               "gtk-theme-name", &theme_name, nullptr);
  const char* theme_variable = g_getenv("GTK_THEME");
  m_palette = &fl::palette(fl::desktop_theme(prefers_dark != FALSE, theme_name != nullptr ? theme_name : "",
                                             theme_variable != nullptr ? theme_variable : ""));
  // The look is drawn in the view's own area, under a page that is transparent until it paints its first frame:
  // nothing stacks above the view, and the studio's first frame covers the look by itself.
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_get_background_color(view, &m_view_background);
  webkit_web_view_set_background_color(view, &transparent);
#if GTK_CHECK_VERSION(4, 0, 0)
  // In the overlay that holds the view (the window's message area), over the page; no pointer stops at it.
  m_canvas = gtk_drawing_area_new();
  gtk_widget_set_can_target(m_canvas, FALSE);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_canvas), guarded<&FirstLook::on_draw>, this, nullptr);
  if (GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view)); overlay != nullptr && GTK_IS_OVERLAY(overlay))
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_canvas);
#else
  m_canvas = GTK_WIDGET(view);
  g_signal_connect(view, "draw", G_CALLBACK(guarded<&FirstLook::on_draw>), this);
#endif

  // The boot page's background behind everything, also where GTK has not drawn yet.
  m_window_style.reset(gtk_css_provider_new());
  const std::string css =
      std::string("window.") + WINDOW_CLASS + " { background-color: " + css_colour(m_palette->background) + "; }";
  compat::load_css(m_window_style.get(), css.c_str());
  compat::add_display_css(m_window_style.get());
  compat::add_css_class(GTK_WIDGET(window), WINDOW_CLASS);
  g_signal_connect(window, "realize", G_CALLBACK(guarded<&FirstLook::on_window_realize>), this);

  gboolean animations = TRUE;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(view)), "gtk-enable-animations", &animations, nullptr);
  if (animations) m_tick = gtk_widget_add_tick_callback(m_canvas, guarded<&FirstLook::on_tick>, this, nullptr);
}

void FirstLook::on_window_realize(GtkWidget* window, gpointer data) {
  const fl::Rgb background = static_cast<FirstLook*>(data)->m_palette->background;
  // The display server fills the window with this colour as soon as it is mapped, before GTK's first frame
  // (without it an X server shows black there).
  const GdkRGBA colour{background.red / 255.0F, background.green / 255.0F, background.blue / 255.0F, 1};
  toolkit::set_window_backdrop(window, &colour);
}

FirstLook::~FirstLook() {
  end();
  if (m_give_back != 0) g_source_remove(m_give_back);
}

void FirstLook::handle(fl::PageEvent event) {
  if (m_ended) return;
  switch (m_end.on(event)) {
    case fl::FirstLookStep::Keep:
      break;
    case fl::FirstLookStep::End:
      end();
      break;
    case fl::FirstLookStep::EndLater:
      if (m_fallback == 0) {
        m_fallback = add_timeout(std::chrono::seconds(fl::FALLBACK_SECONDS), [this] {
          m_fallback = 0;
          end();
        });
      }
      break;
  }
}

void FirstLook::end() {
  if (m_ended) return;
  m_ended = true;
  if (m_fallback != 0) g_source_remove(m_fallback);
  m_fallback = 0;
  g_signal_handlers_disconnect_by_data(m_content.get(), this);
  compat::unregister_message_handler(m_content.get(), HANDLER, WORLD);
  webkit_user_content_manager_remove_script(m_content.get(), m_script.get());
  m_script.reset();
  if (m_view) {
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    if (m_tick != 0) gtk_widget_remove_tick_callback(m_canvas, m_tick);
#if GTK_CHECK_VERSION(4, 0, 0)
    if (GtkWidget* overlay = gtk_widget_get_parent(m_canvas); overlay != nullptr && GTK_IS_OVERLAY(overlay))
      gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), m_canvas);  // which drops the drawing area
#endif
    m_canvas = nullptr;
    // The page's own background again: the view draws exactly as it would without the look.
    webkit_web_view_set_background_color(m_view.get(), &m_view_background);
  }
  if (m_window) {
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    toolkit::set_window_backdrop(GTK_WIDGET(m_window.get()), nullptr);
    compat::remove_css_class(GTK_WIDGET(m_window.get()), WINDOW_CLASS);
  }
  if (m_window_style) compat::remove_display_css(m_window_style.get());
  m_window_style.reset();
  m_logo.reset();
  m_title.reset();
  m_status.reset();
  // Once, not per frame.
  m_give_back = add_timeout(GIVE_BACK_AFTER, [this] {
    m_give_back = 0;
    malloc_trim(0);
  });
}

void FirstLook::make_layouts() {
  if (m_logo) return;
  GtkWidget* widget = GTK_WIDGET(m_view.get());
  m_logo = text_layout(widget, fl::LOGO, fl::LOGO_SIZE, PANGO_WEIGHT_NORMAL);
  m_title = text_layout(widget, fl::TITLE, fl::TITLE_SIZE, PANGO_WEIGHT_BOLD);  // a heading, bold as the page's
  m_status = text_layout(widget, shell::texts::OPENING_OFFICE, fl::STATUS_SIZE, PANGO_WEIGHT_NORMAL);
}

#if GTK_CHECK_VERSION(4, 0, 0)
void FirstLook::on_draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self) {
  static_cast<FirstLook*>(self)->paint(cr, width, height);
}
#else
gboolean FirstLook::on_draw(GtkWidget* view, cairo_t* cr, gpointer self) {
  static_cast<FirstLook*>(self)->paint(cr, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
  return FALSE;  // the view draws its page over the look
}
#endif

void FirstLook::paint(cairo_t* cr, int width, int height) {
  const auto circle = fl::gradient_circle(width, height);
  cairo_pattern_t* gradient = cairo_pattern_create_radial(circle.x, circle.y, 0, circle.x, circle.y, circle.radius);
  const fl::Palette& palette = *m_palette;
  add_stop(gradient, 0, palette.glow);
  add_stop(gradient, 1, palette.background);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);

  // The column in the middle, as the page's grid places it: logo, title with its margins, status line.
  make_layouts();
  const int logo_height = layout_height(m_logo.get());
  const int title_height = layout_height(m_title.get());
  const int column = logo_height + static_cast<int>(fl::TITLE_MARGIN_TOP) + title_height +
                     static_cast<int>(fl::TITLE_MARGIN_BOTTOM) + layout_height(m_status.get());
  int top = (height - column) / 2;
  auto line = [&](PangoLayout* layout, fl::Rgb colour, double lift) {
    set_source(cr, colour);
    cairo_move_to(cr, (width - layout_width(layout)) / 2.0, top - lift);
    pango_cairo_show_layout(cr, layout);
  };
  const int logo_width = layout_width(m_logo.get());
  m_logo_area = {.x = (width - logo_width) / 2 - 2,
                 .y = top - static_cast<int>(fl::LOGO_BOB) - 2,
                 .width = logo_width + 4,
                 .height = logo_height + static_cast<int>(fl::LOGO_BOB) + 4};
  line(m_logo.get(), palette.ink, m_lift);
  top += logo_height + static_cast<int>(fl::TITLE_MARGIN_TOP);
  line(m_title.get(), palette.ink, 0);
  top += title_height + static_cast<int>(fl::TITLE_MARGIN_BOTTOM);
  line(m_status.get(), palette.muted, 0);
}

gboolean FirstLook::on_tick(GtkWidget* canvas, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<FirstLook*>(data);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (self->m_start_us < 0) self->m_start_us = now;
  const double lift = fl::logo_lift(static_cast<double>(now - self->m_start_us) / G_USEC_PER_SEC);
  // Only the logo's square is drawn again, and only when it moved by a visible amount.
  if (std::abs(lift - self->m_lift) >= 0.25 && self->m_logo_area.width > 0) {
    self->m_lift = lift;
    compat::queue_draw_area(canvas, self->m_logo_area);
  }
  return G_SOURCE_CONTINUE;
}

void FirstLook::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED) handle(fl::PageEvent::LoadStarted);
  if (event == WEBKIT_LOAD_FINISHED) handle(fl::PageEvent::LoadFinished);
}

void FirstLook::load_failed() {
  handle(fl::PageEvent::LoadFailed);
}

void FirstLook::on_painted(WebKitUserContentManager*, gpointer, gpointer self) {
  static_cast<FirstLook*>(self)->handle(fl::PageEvent::Painted);
}

}  // namespace orvanto::gtk
