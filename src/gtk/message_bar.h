#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string_view>

namespace orvanto::gtk {

// The window's message area: a vertical box that holds the web view and, above it, the message bars of the
// window's parts. The window puts the area in its toplevel; the parts' bars live in it.
class MessageArea {
 public:
  // Puts `view` into a new box; `widget()` is floating until the window adds it to its toplevel.
  explicit MessageArea(GtkWidget* view);
  MessageArea(const MessageArea&) = delete;
  MessageArea& operator=(const MessageArea&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(m_box); }

 private:
  friend class MessageBar;
  GtkBox* m_box;  // the window's widget
};

// Whether a bar offers the user a close button of its own.
enum class BarClose { Offered, Withheld };
// What the user did with a bar: pressed its button, or closed it.
enum class BarResponse { Button, Closed };

// One message bar of a part, with a text and at most one button. It is made when first shown (the usual start
// shows none and pays nothing for it) and goes above the web view, over any bar made before it.
class MessageBar {
 public:
  // Hears what the user did with the bar; the bar stays as it is until the part hides it.
  using OnResponse = std::function<void(BarResponse response)>;

  MessageBar(MessageArea& area, BarClose close, OnResponse on_response);
  ~MessageBar();
  MessageBar(const MessageBar&) = delete;
  MessageBar& operator=(const MessageBar&) = delete;

  // Shows `text` with a button labelled `button`, or with no button when there is none.
  void show(GtkMessageType type, std::string_view text, std::optional<std::string_view> button);
  void hide();

 private:
  static void on_response(GtkInfoBar* bar, int response, gpointer self);
  void make();

  MessageArea& m_area;
  BarClose m_close;
  OnResponse m_on_response;
  GtkInfoBar* m_bar = nullptr;  // in the area, once it is needed
  GtkLabel* m_text = nullptr;
  GtkWidget* m_button = nullptr;
};

}  // namespace orvanto::gtk
