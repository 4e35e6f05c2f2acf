#include "gtk/history_gestures.h"

#include <string_view>
#include <vector>

namespace orvanto::gtk {

HistoryGestures::HistoryGestures(WebKitWebView* view) : m_view(hold(view)) {
  // The engine follows the fingers with the page itself and goes on only when the swipe is through.
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view), TRUE);
  // Before the view's own handler, which hands every button to the page and reports it taken.
  m_connections.connect<&HistoryGestures::on_button_press_event>(view, "button-press-event", this);
}

bool HistoryGestures::step(shell::HistoryStep step) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view.get());
  const int direction = step == shell::HistoryStep::Back ? -1 : 1;
  std::vector<WebKitBackForwardListItem*> items;
  std::vector<std::string_view> addresses;
  for (int distance = 1;; ++distance) {
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, direction * distance);
    if (item == nullptr) break;
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    items.push_back(item);
    addresses.emplace_back(uri != nullptr ? uri : "");
  }
  const auto target = shell::history_target(addresses);
  if (!target) return false;
  webkit_web_view_go_to_back_forward_list_item(m_view.get(), items[*target]);
  return true;
}

gboolean HistoryGestures::on_button_press_event(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<HistoryGestures*>(data);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;  // the second and third press of a double click
  const auto step = shell::history_button(event->button);
  // Where there is nowhere to go the page gets the button, as it would without the shell.
  return step && self->step(*step) ? TRUE : FALSE;
}

}  // namespace orvanto::gtk
