#pragma once

#include <string>

// The find bar's count: which match of how many is selected, in the bar's own words.
namespace orvanto::shell {

// The most matches that the engine counts; a page with more shows "… из более 1000".
inline constexpr unsigned MAX_FIND_MATCHES = 1000;

// How a search went: a new text, or a step to the next or the previous match of the same text.
enum class FindStep { First, Next, Previous };

// Follows the engine's answers to the bar's searches. The engine counts the matches of a new text only and does
// not say which one it selected: the first search selects the first match, each step the next or the previous
// one, wrapping around at the ends, so the count follows the steps.
class FindCount {
 public:
  // The engine found a match. A new text's answer carries the number of matches (MAX_FIND_MATCHES + 1 or more:
  // more than it counts); a step's answer carries none that means anything.
  void found(FindStep step, unsigned count);
  // The engine found nothing.
  void not_found();
  // The text was emptied: the bar says nothing.
  void cleared();

  // Whether the last answer found something, so that a step can follow it; otherwise the bar searches anew.
  bool has_matches() const { return m_state == State::Found; }

  // "3 из 12", "Не найдено", or nothing.
  std::string text() const;

 private:
  enum class State { Empty, Found, NotFound };
  State m_state = State::Empty;
  unsigned m_current = 0;  // 1-based
  unsigned m_count = 0;
};

}  // namespace orvanto::shell
