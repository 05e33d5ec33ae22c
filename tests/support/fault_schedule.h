// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One operation of the flash session against the simulated radio, on the test
// loop's virtual clock, with a line between them that misbehaves as a random
// schedule drawn from a seed says: answers lost, late (up to two response
// periods), copied, swapped, glued to the next, damaged or ended in CR LF,
// records damaged on their way to the radio, and a radio that restarts. The
// file is random too: segments, neighbouring records with the same checksum,
// a linear address of 0 after a segment, stored programs.
//
// The property: an operation that reports success leaves the simulated flash
// equal to the file (a verify that succeeds was run on a flash equal to it),
// and no operation waits for ever. One class of schedules is told apart, the
// residual of copy rules that cost nothing on links that never copy: until a
// link has shown the session a copy, nothing waits for one, so a copy of an
// echo that arrives while a record awaiting that echo is owed (or a copy of
// a mismatch, whatever the record owed awaits) is taken for that record's
// answer. When the radio never took that record (damaged on the way, lost
// to a restart, or in a verify unlike the flash), it is confirmed all the
// same; and the answer the copy took the place of, when it comes, is taken
// for the next one's.

#include <cstdint>
#include <filesystem>
#include <string>

struct ScheduleRun {
  std::string outcome;     // "program succeeded", "comm failure", ...
  std::string violation;   // empty while the property holds
  std::string schedule;    // the faults drawn, in words
  std::string trace;       // the traffic log, when asked for
  bool restarted = false;  // the radio restarted during the run
  // The violation followed a copy taken for an answer before the link had
  // shown one (the residual class above); any other is a fault.
  bool residual = false;
};

// Runs the schedule of seed in dir (where its update file is written).
ScheduleRun RunFaultSchedule(std::uint64_t seed, const std::filesystem::path& dir, bool keepTrace = false);
