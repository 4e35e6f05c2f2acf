#include "gtk/history_gestures.h"

#include <string_view>
#include <vector>

namespace orvanto::gtk {

HistoryGestures::HistoryGestures(WebKitWebView* view) : m_view(hold(view)) {
  // The engine follows the fingers with the page itself and goes on only when the swipe is through.
  webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view), TRUE);
  // Before the view's own handling, which hands every button to the page and reports it taken.
  m_button_presses =
      toolkit::watch_button_presses(GTK_WIDGET(view), [this](guint button) { return on_button_press(button); });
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

bool HistoryGestures::on_button_press(guint button) {
  const auto step = shell::history_button(button);
  // Where there is nowhere to go the page gets the button, as it would without the shell.
  return step && this->step(*step);
}

}  // namespace orvanto::gtk
