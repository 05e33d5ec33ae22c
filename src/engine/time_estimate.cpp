// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/time_estimate.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace {
constexpr long long kSecondsPerMinute = 60;
constexpr long long kSecondsPerHour = 3600;
}  // namespace

std::optional<WireTime> WireTimeOf(LinkKind kind, std::int64_t bytes) {
  if (kind != LinkKind::Serial) return std::nullopt;
  const double bits = static_cast<double>(bytes) * kBitsPerLineByte;
  return WireTime{bits / kSerialLineBaud, kSerialLineBaud};
}

// Extrapolates the rate so far: 100 of 400 lines done in 20 s leaves 300 × 20 / 100 = 60 s.
std::optional<double> SecondsLeft(std::int64_t done, std::int64_t total, double elapsedSeconds) {
  if (done <= 0 || elapsedSeconds < kLeastRateSeconds) return std::nullopt;
  // The erase and go lines count as processed but not as data lines: past
  // the total nothing is left.
  const auto left = static_cast<double>(std::max<std::int64_t>(total - done, 0));
  return left * elapsedSeconds / static_cast<double>(done);
}

std::string DurationText(double seconds) {
  // Negative input counts as zero, and the value is rounded to the nearest second before choosing
  // a unit.
  const long long whole = std::llround(std::max(seconds, 0.0));
  if (whole < kSecondsPerMinute) return Format("%lld s", whole);
  if (whole < kSecondsPerHour) {
    const long long minutes = whole / kSecondsPerMinute;
    const long long rest = whole % kSecondsPerMinute;
    return rest == 0 ? Format("%lld min", minutes) : Format("%lld min %lld s", minutes, rest);
  }
  // From an hour up, the value is rounded to the nearest minute: 3930 s gives (3930 + 30) / 60 =
  // 66 min, shown as "1 h 6 min".
  const long long minutes = (whole + kSecondsPerMinute / 2) / kSecondsPerMinute;
  const long long hours = minutes / kSecondsPerMinute;
  const long long rest = minutes % kSecondsPerMinute;
  return rest == 0 ? Format("%lld h", hours) : Format("%lld h %lld min", hours, rest);
}

std::string WireTimeLogLine(const WireTime& time, bool readBack) {
  // Anything under half a second would round to "0 s", so it is worded as less than a second
  // instead.
  const std::string how = time.seconds < 0.5 ? "less than a second" : "about " + DurationText(time.seconds);
  return Format(" Sending the file takes %s at %d baud%s.\r\n", how.c_str(), time.baud,
                readBack ? ", and reading it back as long again" : "");
}
