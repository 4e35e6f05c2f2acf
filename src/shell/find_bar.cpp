/*
 * Keeps the find bar's "current of total" in step with the engine's answers. found starts a fresh
 * count on a new text, or when no count is running, and otherwise moves the current match by one
 * per step. text turns that state into the bar's words.
 */
#include "shell/find_bar.h"

#include <string_view>

#include "shell/texts.h"

namespace orvanto::shell {

void FindCount::found(FindStep step, unsigned count) {
  if (step == FindStep::First || m_state != State::Found) {
    if (count == 0) {
      not_found();
      return;
    }
    m_state = State::Found;
    m_current = 1;
    // A count above the cap is stored as MAX_FIND_MATCHES + 1, which text shows as "more than
    // 1000": for example, 1500 matches become 1001.
    m_count = count > MAX_FIND_MATCHES ? MAX_FIND_MATCHES + 1 : count;
    return;
  }
  if (step == FindStep::Next) {
    m_current = m_current >= m_count ? 1 : m_current + 1;
  } else {
    // Previous from the first match wraps to the last; with m_count at 1001 that lands on 1001,
    // which the check below sends back to 1.
    m_current = m_current <= 1 ? m_count : m_current - 1;
  }
  // Past the count: the engine wraps around where the counted ones end, which the bar cannot know.
  if (m_current > MAX_FIND_MATCHES) m_current = 1;
}

void FindCount::not_found() {
  m_state = State::NotFound;
  m_current = 0;
  m_count = 0;
}

void FindCount::cleared() {
  m_state = State::Empty;
  m_current = 0;
  m_count = 0;
}

std::string FindCount::text() const {
  switch (m_state) {
    case State::Empty:
      return {};
    case State::NotFound:
      return std::string(texts::FIND_NOT_FOUND);
    case State::Found:
      break;
  }
  std::string text = std::to_string(m_current);
  text += texts::FIND_OF;
  if (m_count > MAX_FIND_MATCHES) {
    text += texts::FIND_MORE_THAN;
    text += std::to_string(MAX_FIND_MATCHES);
  } else {
    text += std::to_string(m_count);
  }
  return text;
}

}  // namespace orvanto::shell
