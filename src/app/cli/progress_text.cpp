// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/progress_text.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "engine/time_estimate.h"

namespace {
constexpr int kProgressBarWidth = 30;
}  // namespace

std::string ProgressText(std::int64_t done, std::int64_t total, double elapsed) {
  const double whole = total > 0 ? static_cast<double>(total) : 1;
  // The E and G lines are processed but not counted as data lines, so the
  // count done can pass the total: show no more than the total.
  const std::int64_t shownDone = std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total, 0));
  const auto part = static_cast<double>(shownDone);
  const double fraction = std::min(1.0, part / whole);
  const double rate = elapsed > 0 ? part / elapsed : 0;
  const int filled = static_cast<int>(fraction * kProgressBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kProgressBarWidth, '.');
  std::string left = "--:--";
  if (const std::optional<double> seconds = SecondsLeft(shownDone, total, elapsed)) {
    const long long remaining = std::llround(*seconds);
    left = Format("%lld:%02lld", remaining / 60, remaining % 60);
  }
  return Format("[%s] %lld/%lld lines %3d%% %.0f lines/s %s left", bar.c_str(), static_cast<long long>(shownDone),
                static_cast<long long>(total), static_cast<int>(fraction * 100), rate, left.c_str());
}

bool ProgressThrottle::Due(Clock::time_point now) {
  if (!last_ || now - *last_ >= interval_) return true;
  owed_ = true;
  return false;
}

void ProgressThrottle::Reported(Clock::time_point now) {
  last_ = now;
  owed_ = false;
}
