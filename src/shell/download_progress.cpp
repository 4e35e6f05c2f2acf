/*
 * Turns byte counts into Russian size text with binary units, builds the download bar's text and
 * fraction from two such counts, and paces the bar's changes. ProgressPace keeps the time of the
 * last admitted change.
 */
#include "shell/download_progress.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "shell/texts.h"

namespace orvanto::shell {

std::string readable_size(std::uint64_t bytes) {
  constexpr std::array<std::string_view, 4> UNITS = {texts::SIZE_KIB, texts::SIZE_MIB, texts::SIZE_GIB,
                                                     texts::SIZE_TIB};
  // Sizes under 1024 bytes are shown as whole bytes, with no decimal.
  if (bytes < 1024) return std::to_string(bytes) + " " + std::string(texts::SIZE_BYTES);
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < UNITS.size()) {
    value /= 1024;
    ++unit;
  }
  // Rounding may carry into the next unit's worth ("1024 КБ"): then the next unit says it.
  if (value >= 1023.5 && unit + 1 < UNITS.size()) {
    value /= 1024;
    ++unit;
  }
  char number[32];
  // The 9.95 bound keeps "%.1f" from printing "10.0": 9.96 goes to "%.0f" and prints "10".
  if (value < 9.95) {
    std::snprintf(number, sizeof number, "%.1f", value);
    for (char& c : number)
      if (c == '.') c = ',';  // the Russian decimal mark, whatever the C library's locale
  } else {
    std::snprintf(number, sizeof number, "%.0f", value);
  }
  return std::string(number) + " " + std::string(UNITS[unit]);
}

DownloadProgress download_progress(std::string_view name, std::uint64_t received, std::uint64_t total) {
  std::string text = std::string(texts::DOWNLOAD_RUNNING) + "«" + std::string(name) + "»: " + readable_size(received);
  // Without a known total the text has no "of" part and the fraction stays empty.
  if (total == 0) return {.text = std::move(text), .fraction = std::nullopt};
  text += std::string(texts::DOWNLOAD_OF) + readable_size(total);
  const double fraction = std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
  return {.text = std::move(text), .fraction = fraction};
}

bool ProgressPace::admit(Clock::time_point now) {
  // The first call is always admitted; a refused call leaves m_last as it was.
  if (m_last && now - *m_last < INTERVAL) return false;
  m_last = now;
  return true;
}

}  // namespace orvanto::shell
