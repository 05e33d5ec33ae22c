// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/json_report.h"

#include "app/cli/json_events.h"

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
}  // namespace

// Each label gets its own Radio in command-line order, so radios_[radio] relies on radio being
// below the number of labels.
JsonReport::JsonReport(std::vector<std::string> labels, std::FILE* out) : out_(out) {
  for (std::string& label : labels)
    radios_.push_back(Radio{std::move(label), ProgressThrottle(kProgressInterval), {}, {}});
}

void JsonReport::Started(std::size_t radio, const OperationStarted& event) {
  Radio& r = radios_[radio];
  // The program half's last count belongs to it.
  WriteOwedProgress(r);
  // The phase is set before the started event is written, so that event already carries its new
  // phase; a test or identification sets none, and its events have no phase field.
  r.phase = event.mode == Mode::Program ? "program" : event.mode == Mode::Verify ? "verify" : nullptr;
  Write(r, StartedJson(r.label, event));
}

void JsonReport::Identified(std::size_t radio, const RadioIdentified& event) {
  Write(radios_[radio], IdentifiedJson(radios_[radio].label, event));
}

void JsonReport::Progress(std::size_t radio, const LinesProcessed& event) {
  Radio& r = radios_[radio];
  // The count is stored even when throttled, so that WriteOwedProgress can send it later.
  r.last = event;
  const auto now = ProgressThrottle::Clock::now();
  // The first report is always due, because the throttle has no earlier time yet.
  if (!r.throttle.Due(now)) return;
  r.throttle.Reported(now);
  Write(r, ProgressJson(r.label, event));
}

void JsonReport::Log(std::size_t radio, const LogLine& event) {
  Radio& r = radios_[radio];
  for (const LogTextLine& line : r.logLines.Feed(event.text, event.level)) Write(r, LogJson(r.label, line));
}

void JsonReport::Message(std::size_t radio, std::string_view text) {
  Write(radios_[radio], MessageJson(radios_[radio].label, text));
}

void JsonReport::RecordFailed(std::size_t radio, const FailedRecord& record) {
  Write(radios_[radio], RecordFailedJson(radios_[radio].label, record));
}

void JsonReport::Finished(std::size_t radio, const RadioEnd& end) {
  Radio& r = radios_[radio];
  // The order is leftover log lines, then the owed progress, then finished, so the finished event
  // is the radio's last line.
  for (const LogTextLine& line : r.logLines.Flush()) Write(r, LogJson(r.label, line));
  WriteOwedProgress(r);
  Write(r, FinishedJson(r.label, end));
}

void JsonReport::WriteOwedProgress(Radio& radio) {
  if (!radio.throttle.Owed()) return;
  // Marking the report as made clears the owed flag, so this count is not sent twice.
  radio.throttle.Reported(ProgressThrottle::Clock::now());
  Write(radio, ProgressJson(radio.label, radio.last));
}

void JsonReport::Write(const Radio& radio, QJsonObject object) {
  if (radio.phase) object["phase"] = radio.phase;
  Write(object);
}

void JsonReport::RunFinished(int exitStatus) { Write(RunFinishedJson(exitStatus, radios_.size())); }

void JsonReport::Write(const QJsonObject& object) {
  // A reader that went away leaves the operations to run to their end.
  if (outputLost_) return;
  const std::string line = JsonLine(object);
  std::fwrite(line.data(), 1, line.size(), out_);
  // Once a flush fails, every later Write returns at once.
  if (std::fflush(out_) != 0) outputLost_ = true;
}
