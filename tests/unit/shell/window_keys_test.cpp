/*
 * Tests window_key_action, which maps a key, its modifiers and the inspector switch to a shell
 * action, or to none so the page keeps the key, and window_key_bindings. Modifiers must match
 * exactly: Ctrl+Shift+R has its own action and Ctrl+Shift+Q is unbound. The inspector switch adds
 * only Ctrl+Shift+I.
 */
#include "shell/window_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

namespace orvanto::shell {
namespace {

using enum WindowKey;
using enum WindowKeyAction;

struct WindowKeyCase {
  const char* why;
  WindowKey key;
  KeyModifiers modifiers;
  // On makes the shell take the inspector key; Off leaves it to the page.
  InspectorKey inspector;
  std::optional<WindowKeyAction> action;
};

constexpr auto CTRL = KeyModifiers::Control;
constexpr auto CTRL_SHIFT = KeyModifiers::ControlShift;
constexpr auto NONE = KeyModifiers::None;
constexpr auto ON = InspectorKey::On;
constexpr auto OFF = InspectorKey::Off;

const WindowKeyCase WINDOW_KEY_CASES[] = {
    {"Ctrl+R reloads", R, CTRL, OFF, Reload},
    {"F5 reloads without a modifier", F5, NONE, OFF, Reload},
    {"Ctrl+Shift+R reloads past the cache, not as Ctrl+R", R, CTRL_SHIFT, OFF, ReloadBypassingCache},
    {"a bare R is the page's", R, NONE, OFF, std::nullopt},
    {"Ctrl+= zooms in where plus needs Shift", Equal, CTRL, OFF, ZoomIn},
    {"the keypad's plus zooms in", KeypadAdd, CTRL, OFF, ZoomIn},
    {"the keypad's minus zooms out", KeypadSubtract, CTRL, OFF, ZoomOut},
    {"the keypad's 0 resets the zoom", KeypadZero, CTRL, OFF, ZoomReset},
    {"F11 toggles full screen", F11, NONE, OFF, ToggleFullscreen},
    {"Ctrl+Q closes", Q, CTRL, OFF, Quit},
    {"Ctrl+Shift+Q is the page's", Q, CTRL_SHIFT, OFF, std::nullopt},
    {"the inspector key is taken with the switch", I, CTRL_SHIFT, ON, Inspector},
    {"without the switch the page gets the inspector key", I, CTRL_SHIFT, OFF, std::nullopt},
    {"the switch takes no other key", Q, CTRL, ON, Quit},
};

TEST(WindowKeys, EachKeyHasItsAction) {
  for (const auto& c : WINDOW_KEY_CASES) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(window_key_action(c.key, c.modifiers, c.inspector), c.action);
  }
}

TEST(WindowKeys, NoKeyIsBoundTwice) {
  std::set<std::pair<WindowKey, KeyModifiers>> seen;
  // Bindings are listed with the inspector on so its key is included; insert fails on a repeated
  // key and modifier pair, and the message names the key.
  for (const auto& binding : window_key_bindings(InspectorKey::On))
    EXPECT_TRUE(seen.insert({binding.key, binding.modifiers}).second) << static_cast<int>(binding.key);
}

}  // namespace
}  // namespace orvanto::shell
