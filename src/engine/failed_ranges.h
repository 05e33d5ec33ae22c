// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records that failed, as the address ranges that differ: neighbouring
// records merged, each range with the file lines it comes from.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/session_events.h"

struct FailedRange {
  std::uint32_t first = 0;  // address of the first byte
  std::uint32_t last = 0;   // and of the last
  int firstLine = 0;
  int lastLine = 0;
};

// Records whose bytes touch or follow each other are one range.
std::vector<FailedRange> MergeFailedRecords(const std::vector<FailedRecord>& records);

// "0x0F0100–0x0F011F (lines 23–24)", one range a line, at most limit of
// them, then "... and N more ranges".
inline constexpr std::size_t kListedRanges = 20;
std::vector<std::string> DescribeFailedRanges(const std::vector<FailedRange>& ranges,
                                              std::size_t limit = kListedRanges);
