#pragma once

#include "gtk/engine.h"

#include "gtk/gobject_ptr.h"
#include "shell/first_look.h"

namespace orvanto::gtk {

// Draws the boot page's loading state in the web view's area from the window's first frame until the page has
// painted (shell/first_look decides when), then takes back everything it set: the drawing and its animation,
// the view's transparent background, the page script that reports the paint and its message handler, and the
// window's background colour. The studio then runs with nothing of the first look left in or around it.
class FirstLook {
 public:
  // Adds the page script that reports the first paint; make it before the web view that uses `content`.
  explicit FirstLook(WebKitUserContentManager* content);
  // Ends the look if it is still up. The window ends its first look before its widgets go.
  ~FirstLook();
  FirstLook(const FirstLook&) = delete;
  FirstLook& operator=(const FirstLook&) = delete;

  // Shows the look in `view`'s area until the page has painted. Call it before the first load starts.
  void cover(GtkWindow* window, WebKitWebView* view);
  // The view's loads, from the window's handlers; nothing once the look has ended.
  void load_changed(WebKitLoadEvent event);
  void load_failed();

 private:
#if GTK_CHECK_VERSION(4, 0, 0)
  static void on_draw(GtkDrawingArea* canvas, cairo_t* cr, int width, int height, gpointer self);
#else
  static gboolean on_draw(GtkWidget* view, cairo_t* cr, gpointer self);
#endif
  static gboolean on_tick(GtkWidget* canvas, GdkFrameClock* clock, gpointer self);
  static void on_window_realize(GtkWidget* window, gpointer self);
  static void on_painted(WebKitUserContentManager* content, gpointer result, gpointer self);
  void handle(shell::first_look::PageEvent event);
  void end();
  void make_layouts();
  void paint(cairo_t* cr, int width, int height);

  GObjectPtr<WebKitUserContentManager> m_content;
  GObjectPtr<GtkWindow> m_window;  // with the view, from `cover` on
  GObjectPtr<WebKitWebView> m_view;
  // What the look is drawn in: the view itself under its transparent page (GTK 3), or a drawing area over the
  // page that lets every click through (GTK 4, where a view has no drawing signal).
  GtkWidget* m_canvas = nullptr;
  const shell::first_look::Palette* m_palette = &shell::first_look::LIGHT;  // the desktop theme's, from `cover` on
  GdkRGBA m_view_background{};  // the view's own, given back when the look ends
  guint m_tick = 0;
  bool m_ended = false;
  guint m_fallback = 0;
  guint m_give_back = 0;  // the hand-back of the look's freed memory, once, after it ended
  GObjectPtr<GtkCssProvider> m_window_style;
  GPtr<WebKitUserScript, webkit_user_script_unref> m_script;
  GObjectPtr<PangoLayout> m_logo;  // with the title and the status line, from the first drawing on
  GObjectPtr<PangoLayout> m_title;
  GObjectPtr<PangoLayout> m_status;
  shell::first_look::FirstLookEnd m_end;
  gint64 m_start_us = -1;
  double m_lift = 0;
  GdkRectangle m_logo_area{};  // where the logo was drawn last, with room for its whole movement
};

}  // namespace orvanto::gtk
