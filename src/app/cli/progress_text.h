// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far an operation has come, as one line of a terminal shows it, and how
// often such a line (or event) is worth redrawing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// "[#########.....................] 17/57 lines  29% 150 lines/s 0:00 left",
// elapsed seconds after the start: the time left is at the rate so far.
std::string ProgressText(std::int64_t done, std::int64_t total, double elapsed);

// At most one report per interval, and the last one kept for the end.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressThrottle(Clock::duration interval) : interval_(interval) {}
  // Whether a report now is due; when it is not, one is owed.
  bool Due(Clock::time_point now);
  // Whether a report was passed over since the last one that went out.
  bool Owed() const { return owed_; }
  void Reported(Clock::time_point now);

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> last_;
  bool owed_ = false;
};
