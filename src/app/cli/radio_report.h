// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Something that shows what the radios of one run do: the person at the
// terminal, or a program reading JSON. Every event names its radio by its
// place on the command line.

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/session_events.h"

// How one radio's part of the run ended.
struct RadioEnd {
  // nullopt: its operation never started (the run was refused first).
  std::optional<SessionResult> result;
  int exitStatus = 0;
  double seconds = 0;  // from the start of its operation to its end
};

class RadioReport {
 public:
  virtual ~RadioReport() = default;
  virtual void Started(std::size_t radio, const OperationStarted& event) = 0;
  virtual void Identified(std::size_t radio, const RadioIdentified& event) = 0;
  virtual void Progress(std::size_t radio, const LinesProcessed& event) = 0;
  virtual void Log(std::size_t radio, const LogLine& event) = 0;
  // Something the user must read now, from the session or the run.
  virtual void Message(std::size_t radio, std::string_view text) = 0;
  virtual void RecordFailed(std::size_t radio, const FailedRecord& record) = 0;
  // A command sent or a reply examined, as comms.txt has it: only a report
  // that shows the traffic takes it.
  virtual void Traffic(std::size_t /*radio*/, std::string_view /*line*/) {}
  virtual void Finished(std::size_t radio, const RadioEnd& end) = 0;
  // A line about the whole run, not one radio.
  virtual void RunMessage(std::string_view text) = 0;
  // Every radio has finished.
  virtual void RunFinished(int exitStatus) = 0;
};
