#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/first_look.h"

namespace orvanto::platform::gtk {

// Draws the boot page's loading state in the web view's area from the window's first frame until the page has
// painted (shell/first_look decides when), then takes back everything it set: the drawing and its animation,
// the view's transparent background, the page script that reports the paint and its message handler, and the
// window's background colour. The studio then runs with nothing of the first look left in or around it.
class FirstLook {
 public:
  // Adds the page script that reports the first paint; make it before the web view that uses `content`.
  explicit FirstLook(WebKitUserContentManager* content);
  // Ends the look if it is still up; the content manager must still be alive.
  ~FirstLook();
  FirstLook(const FirstLook&) = delete;
  FirstLook& operator=(const FirstLook&) = delete;

  // Shows the look in `view`'s area until the page has painted. Call it before the first load starts and before
  // anything else watches the view's loads.
  void cover(GtkWindow* window, WebKitWebView* view);

 private:
  static gboolean on_draw(GtkWidget* view, cairo_t* cr, gpointer self);
  static gboolean on_tick(GtkWidget* view, GdkFrameClock* clock, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error,
                                 gpointer self);
  static void on_window_realize(GtkWidget* window, gpointer self);
  static void on_window_destroy(GtkWidget* window, gpointer self);
  static void on_painted(WebKitUserContentManager* content, gpointer result, gpointer self);
  void handle(shell::first_look::PageEvent event);
  void end();
  void make_layouts();

  WebKitUserContentManager* m_content;
  GtkWindow* m_window = nullptr;
  WebKitWebView* m_view = nullptr;
  GdkRGBA m_view_background{};  // the view's own, given back when the look ends
  guint m_tick = 0;
  bool m_ended = false;
  guint m_fallback = 0;
  GtkCssProvider* m_window_style = nullptr;
  WebKitUserScript* m_script = nullptr;
  PangoLayout* m_logo = nullptr;
  PangoLayout* m_title = nullptr;
  PangoLayout* m_status = nullptr;
  shell::first_look::FirstLookEnd m_end;
  gint64 m_start_us = -1;
  double m_lift = 0;
  GdkRectangle m_logo_area{};  // where the logo was drawn last, with room for its whole movement
};

}  // namespace orvanto::platform::gtk
