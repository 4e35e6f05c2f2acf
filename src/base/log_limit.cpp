/*
 * Limits log lines per kind: each kind keeps the times of its recent lines and a count of lines
 * refused.
 */
#include "base/log_limit.h"

#include <utility>

namespace orvanto {

std::optional<std::string> LogLimit::admit(std::string_view kind, std::string_view text, Clock::time_point now) {
  auto it = m_kinds.find(kind);
  if (it == m_kinds.end()) it = m_kinds.emplace(std::string(kind), Kind{}).first;
  Kind& lines = it->second;
  // Times are pushed at the back, so the front is the oldest; entries at least WINDOW old are
  // dropped.
  while (!lines.written.empty() && now - lines.written.front() >= WINDOW)
    lines.written.pop_front();
  if (lines.written.size() >= MAX_LINES) {
    // Only the first refused line yields a note; the later ones return nothing.
    if (lines.left_out++ == 0) return std::string(kind) + ": more lines like this are left out for a while";
    return std::nullopt;
  }
  lines.written.push_back(now);
  std::string line(text);
  // The note itself was the first one left out.
  if (std::size_t left_out = std::exchange(lines.left_out, 0); left_out > 1)
    line += " (" + std::to_string(left_out - 1) + " more like it left out)";
  return line;
}

}  // namespace orvanto
