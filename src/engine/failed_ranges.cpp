// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/failed_ranges.h"

#include <algorithm>

#include "base/text.h"

std::vector<FailedRange> MergeFailedRecords(const std::vector<FailedRecord>& records) {
  std::vector<FailedRecord> sorted;
  for (const FailedRecord& r : records)
    if (r.length != 0) sorted.push_back(r);
  // Records are sorted by address, with ties broken by line, so each record can only join the
  // range built last.
  std::sort(sorted.begin(), sorted.end(), [](const FailedRecord& a, const FailedRecord& b) {
    return a.address != b.address ? a.address < b.address : a.line < b.line;
  });
  std::vector<FailedRange> ranges;
  for (const FailedRecord& r : sorted) {
    const std::uint32_t last = r.address + (r.length - 1);
    // A record joins a range when it starts inside it or at the byte just after it: a range
    // 0x100–0x10F and a 16-byte record at 0x110 become 0x100–0x11F.
    if (!ranges.empty() && r.address <= ranges.back().last + 1) {
      FailedRange& range = ranges.back();
      range.last = std::max(range.last, last);
      // The line bounds widen separately, so firstLine and lastLine span every merged record, in
      // whatever order their lines came.
      range.firstLine = std::min(range.firstLine, r.line);
      range.lastLine = std::max(range.lastLine, r.line);
      continue;
    }
    ranges.push_back({r.address, last, r.line, r.line});
  }
  return ranges;
}

std::vector<std::string> DescribeFailedRanges(const std::vector<FailedRange>& ranges, std::size_t limit) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < ranges.size() && i < limit; ++i) {
    const FailedRange& r = ranges[i];
    const std::string where = r.firstLine == r.lastLine ? Format("line %d", r.firstLine)
                                                        : Format("lines %d\u2013%d", r.firstLine, r.lastLine);
    lines.push_back(Format("0x%06X\u20130x%06X (%s)", r.first, r.last, where.c_str()));
  }
  // The closing line counts only the ranges beyond limit: 25 ranges with a limit of 20 list 20 and
  // then say 5 more.
  if (ranges.size() > limit) lines.push_back(Format("... and %zu more ranges", ranges.size() - limit));
  return lines;
}
