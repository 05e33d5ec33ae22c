// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/progress_text.h"

#include <algorithm>

#include "base/text.h"

namespace {
constexpr int kProgressBarWidth = 30;
}  // namespace

std::string ProgressText(std::int64_t done, std::int64_t total, double seconds) {
  const double whole = total > 0 ? static_cast<double>(total) : 1;
  // The E and G lines are processed but not counted as data lines, so the
  // count done can pass the total: show no more than the total.
  const std::int64_t shownDone = std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total, 0));
  const auto part = static_cast<double>(shownDone);
  const double fraction = std::min(1.0, part / whole);
  const double rate = seconds > 0 ? part / seconds : 0;
  const int filled = static_cast<int>(fraction * kProgressBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kProgressBarWidth, '.');
  std::string left = "--:--";
  if (rate > 0) {
    const int remaining = static_cast<int>((whole - part) / rate);
    left = Format("%d:%02d", remaining / 60, remaining % 60);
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
