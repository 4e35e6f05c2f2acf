#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Back and forward through the window's pages. The window's history holds only what the navigation policy let
// the view show: the studio's pages, and the boot page where a load failed. The boot page is no place to go back
// to (without a failure it only says "loading" for good), so a step passes over it to the nearest studio page.
namespace orvanto::shell {

enum class HistoryStep { Back, Forward };

// The step that a mouse button takes: the back button (8) goes back, the forward button (9) forward; none for
// any other button.
std::optional<HistoryStep> history_button(unsigned button);

// Where a step in one direction lands: the index into `addresses` (that direction's history, nearest first) of
// the first studio page (an http or https document), or none when there is none and nothing is to happen.
std::optional<std::size_t> history_target(std::span<const std::string_view> addresses);

}  // namespace orvanto::shell
