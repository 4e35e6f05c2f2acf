/*
 * Admits an opening unless its target was opened within the window or the window already holds
 * MAX_OPENINGS.
 */
#include "platform/opening_limit.h"

#include <algorithm>

namespace orvanto::platform {

OpeningLimit::Verdict OpeningLimit::admit(std::string_view target, Clock::time_point now) {
  // Drops expired openings first: one made at 0 s falls away at exactly 10 s.
  while (!m_recent.empty() && now - m_recent.front().at >= WINDOW)
    m_recent.pop_front();
  auto same = [target](const Opening& opening) { return opening.target == target; };
  if (std::ranges::any_of(m_recent, same)) return Verdict::Repeated;
  if (m_recent.size() >= MAX_OPENINGS) return Verdict::TooMany;
  m_recent.push_back({.at = now, .target = std::string(target)});
  return Verdict::Open;
}

}  // namespace orvanto::platform
