#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orvanto::gtk {

// The window's message area: a vertical box that holds the web view and, above it, the message bars of the
// window's parts; the view lies in an overlay, where a bar can lie over the bottom of the page instead, leaving
// the page its size. The window puts the area in its toplevel; the parts' bars live in it.
class MessageArea {
 public:
  // Puts `view` into a new box; `widget()` is floating until the window adds it to its toplevel.
  explicit MessageArea(GtkWidget* view);
  MessageArea(const MessageArea&) = delete;
  MessageArea& operator=(const MessageArea&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(m_box); }
  // Lays `widget` (floating, or held by the caller) over the page, where its alignment puts it.
  void add_over_page(GtkWidget* widget);

 private:
  friend class MessageBar;
  GtkBox* m_box;  // the window's widget
  GtkOverlay* m_overlay;
};

// Where a bar goes: above the web view (the page gives it room), or over the bottom of the page (the page keeps
// its size, as a 3D view that should not jump for a passing message needs).
enum class BarPlace { AboveView, OverPage };

// Whether a bar offers the user a close button of its own.
enum class BarClose { Offered, Withheld };
// What the user did with a bar: pressed its button or its second button, or closed it.
enum class BarResponse { Button, SecondButton, Closed };

// One message bar of a part, with a text, at most two buttons and, when asked, a progress line: a box of our own
// in the colour of its kind (the toolkit's info bar is on its way out), the same on GTK 3 and GTK 4. It is made when
// first shown (the usual start shows none and pays nothing for it) and goes where `place` says: above the web view,
// over any bar made before it, or over the bottom of the page. A bar over the page keeps its text to one line.
class MessageBar {
 public:
  // Hears what the user did with the bar; the bar stays as it is until the part hides it.
  using OnResponse = std::function<void(BarResponse response)>;

  MessageBar(MessageArea& area, BarPlace place, BarClose close, OnResponse on_response);
  ~MessageBar();
  MessageBar(const MessageBar&) = delete;
  MessageBar& operator=(const MessageBar&) = delete;

  // Shows `text` with a button labelled `button`, or with no button when there is none, and a second button
  // beside it when asked, without a progress line.
  void show(GtkMessageType type, std::string_view text, std::optional<std::string_view> button,
            std::optional<std::string_view> second_button = std::nullopt);
  // Changes the text of the bar that is shown, and shows a progress line under it: `fraction` (0 to 1) of the
  // way, or a step of a pulse when how far is unknown.
  void show_progress(std::string_view text, std::optional<double> fraction);
  void hide();
  // The time of the click or key press on the bar that brought the response now being heard, for a program that
  // the response starts (its startup id); GDK_CURRENT_TIME when none is known.
  std::uint32_t response_time() const;

 private:
  void make();
  void respond(BarResponse response);

  MessageArea& m_area;
  BarPlace m_place;
  BarClose m_close;
  OnResponse m_on_response;
  GtkWidget* m_bar = nullptr;    // in the area, once it is needed
  const char* m_kind = nullptr;  // the style class of the kind shown
  GtkLabel* m_text = nullptr;
  GtkBox* m_column = nullptr;
  GtkWidget* m_button = nullptr;
  GtkWidget* m_second_button = nullptr;
  GtkWidget* m_close_button = nullptr;   // when offered
  GtkProgressBar* m_progress = nullptr;  // once a progress line is first asked for
  std::uint32_t m_input_time = 0;        // GTK 4: of the last click or key press on the bar (GTK 3 asks GTK)
};

}  // namespace orvanto::gtk
