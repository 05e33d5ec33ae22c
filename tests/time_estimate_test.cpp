// SPDX-License-Identifier: GPL-3.0-or-later
// How long an operation takes: the file's bytes on the serial line before
// sending, the time left at the rate so far, and how both are worded.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/time_estimate.h"

namespace {

TEST(TimeEstimate, WireTimeIsTenBitsAByteAtTheSerialLinesSpeed) {
  const struct {
    LinkKind kind;
    std::int64_t bytes;
    std::optional<double> seconds;
  } cases[] = {
      {LinkKind::Serial, 0, 0.0},
      {LinkKind::Serial, 5760, 1.0},
      // A record of 16 data bytes: 23 bytes out, an echo of 4 back.
      {LinkKind::Serial, 27, 0.0046875},
      {LinkKind::Serial, std::int64_t{50000} * 27, 234.375},
      // A network's speed is not known before it has carried anything.
      {LinkKind::Udp, 5760, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::optional<WireTime> time = WireTimeOf(c.kind, c.bytes);
    ASSERT_EQ(time.has_value(), c.seconds.has_value());
    if (!time) continue;
    EXPECT_DOUBLE_EQ(time->seconds, *c.seconds);
    EXPECT_EQ(time->baud, 57600);
  }
}

TEST(TimeEstimate, SecondsLeftAtTheRateSoFar) {
  const struct {
    std::int64_t done;
    std::int64_t total;
    double elapsed;
    std::optional<double> left;
  } cases[] = {
      {10, 100, 10.0, 90.0},
      {50, 100, 2.0, 2.0},
      {100, 100, 5.0, 0.0},
      // The erase and go lines are processed past the data lines' total.
      {102, 100, 5.0, 0.0},
      // No rate yet: nothing done, or too short a time to tell one.
      {0, 100, 10.0, std::nullopt},
      {10, 100, 0.5, std::nullopt},
      {10, 100, 1.0, 9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.done << " of " << c.total << " in " << c.elapsed << " s");
    const std::optional<double> left = SecondsLeft(c.done, c.total, c.elapsed);
    ASSERT_EQ(left.has_value(), c.left.has_value());
    if (!left) continue;
    EXPECT_DOUBLE_EQ(*left, *c.left);
  }
}

TEST(TimeEstimate, DurationsToTheSecondAndAboveAnHourToTheMinute) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0 s"},      {0.4, "0 s"},          {44.6, "45 s"},        {59.4, "59 s"},
      {59.6, "1 min"}, {190.4, "3 min 10 s"}, {3599, "59 min 59 s"}, {3600, "1 h"},
      {3629, "1 h"},   {3630, "1 h 1 min"},   {7500, "2 h 5 min"},   {-3, "0 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

TEST(TimeEstimate, TheLogSaysTheTimeAndTheSpeed) {
  EXPECT_EQ(WireTimeLogLine({190.4, 57600}), " Sending the file takes about 3 min 10 s at 57600 baud.\r\n");
  EXPECT_EQ(WireTimeLogLine({0.33, 57600}), " Sending the file takes less than a second at 57600 baud.\r\n");
}

}  // namespace
