// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long an operation takes: before sending, the time the file's bytes
// take on the serial line; while sending, the time left at the rate so far.
// Arithmetic only, so that the log, the JSON events, the terminal and the
// window all say the same.

#include <cstdint>
#include <optional>
#include <string>

#include "links/link.h"

// 8N1: a start bit, eight data bits and a stop bit for every byte.
inline constexpr int kBitsPerLineByte = 10;

// A rate measured over less than this says more about the start (the
// version query, the erase) than about the records that follow.
inline constexpr double kLeastRateSeconds = 1.0;

struct WireTime {
  double seconds = 0;
  std::int32_t baud = 0;
};

// The time bytes take on the link. None over UDP: a network has no speed to
// reckon with before it has carried something.
std::optional<WireTime> WireTimeOf(LinkKind kind, std::int64_t bytes);

// The seconds left when done of total took elapsedSeconds; none until
// something is done and kLeastRateSeconds have passed.
std::optional<double> SecondsLeft(std::int64_t done, std::int64_t total, double elapsedSeconds);

// "45 s", "3 min 10 s", "2 h 5 min": to the second, above an hour to the minute.
std::string DurationText(double seconds);

// The log's line before sending: " Sending the file takes about 3 min 10 s
// at 57600 baud.", its line end included.
// readBack: a verify of the same file follows, which takes as long again.
std::string WireTimeLogLine(const WireTime& time, bool readBack = false);
