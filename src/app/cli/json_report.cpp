// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/json_report.h"

#include "app/cli/json_events.h"

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
}  // namespace

JsonReport::JsonReport(std::vector<std::string> labels, std::FILE* out) : out_(out) {
  for (std::string& label : labels)
    radios_.push_back(Radio{std::move(label), ProgressThrottle(kProgressInterval), {}, {}});
}

void JsonReport::Started(std::size_t radio, const OperationStarted& event) {
  Write(StartedJson(radios_[radio].label, event));
}

void JsonReport::Identified(std::size_t radio, const RadioIdentified& event) {
  Write(IdentifiedJson(radios_[radio].label, event));
}

void JsonReport::Progress(std::size_t radio, const LinesProcessed& event) {
  Radio& r = radios_[radio];
  r.last = event;
  const auto now = ProgressThrottle::Clock::now();
  if (!r.throttle.Due(now)) return;
  r.throttle.Reported(now);
  Write(ProgressJson(r.label, event));
}

void JsonReport::Log(std::size_t radio, const LogLine& event) {
  Radio& r = radios_[radio];
  for (const LogTextLine& line : r.logLines.Feed(event.text, event.level)) Write(LogJson(r.label, line));
}

void JsonReport::Message(std::size_t radio, std::string_view text) { Write(MessageJson(radios_[radio].label, text)); }

void JsonReport::RecordFailed(std::size_t radio, const FailedRecord& record) {
  Write(RecordFailedJson(radios_[radio].label, record));
}

void JsonReport::Finished(std::size_t radio, const RadioEnd& end) {
  Radio& r = radios_[radio];
  for (const LogTextLine& line : r.logLines.Flush()) Write(LogJson(r.label, line));
  if (r.throttle.Owed()) {
    r.throttle.Reported(ProgressThrottle::Clock::now());
    Write(ProgressJson(r.label, r.last));
  }
  Write(FinishedJson(r.label, end));
}

void JsonReport::RunFinished(int exitStatus) { Write(RunFinishedJson(exitStatus, radios_.size())); }

void JsonReport::Write(const QJsonObject& object) {
  // A reader that went away leaves the operations to run to their end.
  if (outputLost_) return;
  const std::string line = JsonLine(object);
  std::fwrite(line.data(), 1, line.size(), out_);
  if (std::fflush(out_) != 0) outputLost_ = true;
}
