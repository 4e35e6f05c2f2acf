#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the download bar shows while a download runs: its name, how much has come of how much, and how often the
// bar may change. A download reports every piece that arrives, many times a second; the bar follows a few times a
// second at most, so that a download costs the window next to nothing while the 3D page draws.
namespace orvanto::shell {

// A size in bytes as a person reads it, in Russian: "512 Б", "1,5 КБ", "12 МБ", "1,2 ГБ" (one decimal below ten
// units, none from ten on; binary multiples).
std::string readable_size(std::uint64_t bytes);

struct DownloadProgress {
  std::string text;                // "Загрузка «report.pdf»: 1,5 из 12 МБ"
  std::optional<double> fraction;  // 0 to 1; none when the size is not known (the bar then pulses)
};

// The bar's text and fraction for the download `name`, of which `received` bytes have come of `total` (0: the
// server did not say). A server may send more than it announced: the fraction stops at 1.
DownloadProgress download_progress(std::string_view name, std::uint64_t received, std::uint64_t total);

// Lets the bar change at most once every INTERVAL.
class ProgressPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds INTERVAL{250};

  // Whether the bar may change at `now`; when it may, the next change waits another INTERVAL.
  bool admit(Clock::time_point now);

 private:
  std::optional<Clock::time_point> m_last;
};

}  // namespace orvanto::shell
