/*
 * Limits how often outside targets are opened. `m_recent` keeps admitted openings in call order.
 * Each `admit` first drops entries at least `WINDOW` old from the front, then checks for a repeat
 * of the same target hash, then applies the scripted cap, and only then records the opening.
 * Pruning from the front alone relies on `now` never going backwards between calls.
 * `refusal_reason` turns a verdict into its message.
 */
#include "shell/opener.h"

#include <algorithm>
#include <functional>

namespace orvanto::shell {

namespace {

// Openings remembered at most, however many clicks come within the window: enough to judge repeats, bounded.
constexpr std::size_t MAX_REMEMBERED = 256;

}  // namespace

OpeningLimit::Verdict OpeningLimit::admit(std::string_view target, platform::Gesture gesture, Clock::time_point now) {
  while (!m_recent.empty() && now - m_recent.front().at >= WINDOW)
    m_recent.pop_front();
  const std::size_t hash = std::hash<std::string_view>{}(target);
  // A user's click counts as a repeat only within `USER_REPEAT`: clicks on one link at 0 s and 0.5
  // s give Repeated, and a third at 1.2 s opens, since the denied click was not recorded. Scripted
  // openings repeat within the whole `WINDOW`.
  const auto repeat_window =
      gesture == platform::Gesture::User ? Clock::duration(USER_REPEAT) : Clock::duration(WINDOW);
  auto same = [&](const Opening& opening) { return opening.target_hash == hash && now - opening.at < repeat_window; };
  if (std::ranges::any_of(m_recent, same)) return Verdict::Repeated;
  if (gesture == platform::Gesture::Script) {
    auto scripted =
        std::ranges::count_if(m_recent, [](const Opening& o) { return o.gesture == platform::Gesture::Script; });
    // Only scripted entries count here: five within the window are admitted, and a sixth gets
    // TooMany until the oldest ages out.
    if (static_cast<std::size_t>(scripted) >= MAX_OPENINGS) return Verdict::TooMany;
  }
  if (m_recent.size() >= MAX_REMEMBERED) {
    // Only users' openings pile up this high; the oldest of them matters least.
    auto oldest_user =
        std::ranges::find_if(m_recent, [](const Opening& o) { return o.gesture == platform::Gesture::User; });
    m_recent.erase(oldest_user != m_recent.end() ? oldest_user : m_recent.begin());
  }
  m_recent.push_back({.at = now, .target_hash = hash, .gesture = gesture});
  return Verdict::Open;
}

std::string_view refusal_reason(OpeningLimit::Verdict verdict) {
  switch (verdict) {
    case OpeningLimit::Verdict::Repeated:
      return "opened a moment ago";
    case OpeningLimit::Verdict::TooMany:
      return "too many openings in a short time";
    case OpeningLimit::Verdict::Open:
      break;
  }
  return "";
}

}  // namespace orvanto::shell
