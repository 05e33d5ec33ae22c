// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/human_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/cli/identify_report.h"
#include "app/cli/progress_text.h"
#include "app/cli/run_summary.h"
#include "app/common/dialog_texts.h"
#include "base/text.h"
#include "engine/failed_ranges.h"

namespace {

constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(100);

// The heading of the list of failed records' ranges.
const char* RangesHeading(Mode mode) {
  return mode == Mode::Verify ? "The radio's flash differs from the file at:"
                              : "The radio did not take the file's records for:";
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

HumanReport::HumanReport(const std::vector<std::string>& labels, Mode mode, bool jsonOnStdout, Verbosity verbosity)
    : mode_(mode),
      jsonOnStdout_(jsonOnStdout),
      logOnStdout_(!jsonOnStdout && verbosity != Verbosity::Quiet),
      showsTraffic_(verbosity == Verbosity::Traffic),
      // An identification has no lines to count.
      progress_(stderr, mode != Mode::Identify && verbosity != Verbosity::Quiet && ::isatty(STDERR_FILENO) == 1) {
  // A name from the command line or update.ini is printed as a terminal may
  // take it, in every line and in the table.
  for (const std::string& label : labels) radios_.emplace_back().label = EscapeControlCharacters(label);
}

std::string HumanReport::Prefix(std::size_t radio) const {
  return Several() ? radios_[radio].label + ": " : std::string();
}

void HumanReport::Started(std::size_t radio, const OperationStarted& event) {
  Radio& r = radios_[radio];
  r.running = true;
  r.started = Clock::now();
  r.done = 0;
  r.total = event.totalLines;
}

void HumanReport::Identified(std::size_t radio, const RadioIdentified& event) { radios_[radio].identified = event; }

void HumanReport::Progress(std::size_t radio, const LinesProcessed& event) {
  Radio& r = radios_[radio];
  r.done = event.done;
  r.total = event.total;
  DrawProgress(false);
}

void HumanReport::Log(std::size_t radio, const LogLine& event) {
  if (event.text.empty()) return;
  if (mode_ == Mode::Identify && logOnStdout_) {
    // Standard output is the report's: what went wrong on the way is said
    // on standard error, once.
    for (const LogTextLine& line : radios_[radio].logLines.Feed(event.text, event.level))
      if (line.level != LogLevel::Info) PrintError(radio, line.text);
    return;
  }
  // What the operation goes on without (a trace that cannot be written) is
  // said where a person looks for what went wrong, whatever carries the log.
  if (event.level == LogLevel::Warning) Message(radio, event.text);
  if (mode_ == Mode::Identify || !logOnStdout_) return;
  WriteLog(radio, event);
  RedrawAfterText();
}

void HumanReport::WriteLog(std::size_t radio, const LogLine& event) {
  if (!Several()) {
    progress_.Clear();
    if (outputLost_) return;
    std::fwrite(event.text.data(), 1, event.text.size(), stdout);
    // Nobody reads any more: the operation goes on without its log.
    if (std::fflush(stdout) != 0) outputLost_ = true;
    return;
  }
  for (const LogTextLine& line : radios_[radio].logLines.Feed(event.text, event.level))
    PrintLine(stdout, Prefix(radio) + line.text);
}

void HumanReport::Message(std::size_t radio, std::string_view text) {
  PrintError(radio, OneLine(text));
  RedrawAfterText();
}

void HumanReport::Traffic(std::size_t radio, std::string_view line) {
  if (!showsTraffic_) return;
  PrintLine(stderr, Prefix(radio) + std::string(line));
  // A line for every command and reply: the progress is drawn again at its
  // own pace, not after each.
  DrawProgress(false);
}

void HumanReport::RedrawAfterText() {
  // One radio's line costs nothing to draw again at once; a block of them
  // after every line of every radio's log would cost the terminal more than
  // the log itself.
  DrawProgress(!Several());
}

void HumanReport::Finished(std::size_t radio, const RadioEnd& end) {
  Radio& r = radios_[radio];
  r.running = false;
  r.end = end;
  if (Several() && logOnStdout_ && mode_ != Mode::Identify)
    for (const LogTextLine& line : r.logLines.Flush()) PrintLine(stdout, Prefix(radio) + line.text);
  progress_.Clear();
  if (end.result && !end.result->failedRecords.empty()) {
    PrintError(radio, RangesHeading(end.result->mode));
    for (const std::string& range : DescribeFailedRanges(MergeFailedRecords(end.result->failedRecords)))
      PrintError(radio, "  " + range);
  }
  if (mode_ == Mode::Identify && end.result) {
    if (end.result->outcome == Outcome::Identified && r.identified) {
      const bool first = std::none_of(radios_.begin(), radios_.end(), [&](const Radio& other) {
        return &other != &r && other.end && other.end->result && other.end->result->outcome == Outcome::Identified;
      });
      // With --json, standard output is the events' alone.
      std::FILE* const stream = jsonOnStdout_ ? stderr : stdout;
      if (!first) PrintLine(stream, "");
      for (const std::string& line : IdentifyReport(r.label, *r.identified)) PrintLine(stream, line);
    } else if (end.result->outcome == Outcome::CommFailure) {
      PrintError(radio, NoVersionReplyText(r.label));
    }
  } else if (end.result) {
    if (!end.result->fileFault.empty()) PrintError(radio, end.result->fileFault);
    if (const std::optional<std::string_view> advice = OutcomeAdvice(*end.result)) PrintError(radio, *advice);
    if (const std::string text = OutcomeText(*end.result); !text.empty()) PrintError(radio, OneLine(text));
    if (end.result->followsProgram && end.result->Succeeded())
      PrintError(radio, "Programmed and verified: the radio's flash holds the file.");
  }
  DrawProgress(true);
}

void HumanReport::RunMessage(std::string_view text) {
  progress_.Clear();
  PrintLine(stderr, text);
}

void HumanReport::RunFinished(int exitStatus) {
  progress_.Clear();
  if (!Several()) return;
  std::vector<SummaryRow> rows;
  for (const Radio& r : radios_) {
    const RadioEnd end = r.end.value_or(RadioEnd{});
    rows.push_back({r.label, ModelColumn(r.identified), OutcomeWord(end), end.result ? end.result->checksumErrors : 0,
                    end.seconds});
  }
  for (const std::string& line : SummaryTable(rows)) PrintLine(stderr, line);
  PrintLine(stderr, Format("Exit status %d, the worst of the %zu radios'.", exitStatus, radios_.size()));
}

void HumanReport::PrintError(std::size_t radio, std::string_view line) {
  // The same words twice in a row (a log line and the message that repeats
  // it) are said once.
  std::string& last = radios_[radio].lastError;
  if (mode_ == Mode::Identify && line == last) return;
  last = std::string(line);
  progress_.Clear();
  PrintLine(stderr, Prefix(radio) + std::string(line));
}

void HumanReport::PrintLine(std::FILE* stream, std::string_view line) {
  progress_.Clear();
  if (stream == stdout && outputLost_) return;
  std::fprintf(stream, "%.*s\n", static_cast<int>(line.size()), line.data());
  if (std::fflush(stream) != 0 && stream == stdout) outputLost_ = true;
}

void HumanReport::DrawProgress(bool force) {
  if (!progress_.Enabled()) return;
  if (std::none_of(radios_.begin(), radios_.end(), [](const Radio& r) { return r.running; })) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - lastDraw_ < kProgressRedrawInterval) return;
  lastDraw_ = now;
  std::size_t labelWidth = 0;
  for (const Radio& r : radios_) labelWidth = std::max(labelWidth, r.label.size());
  std::vector<std::string> lines;
  for (const Radio& r : radios_) lines.push_back(ProgressLine(r, now, labelWidth));
  progress_.Draw(lines);
}

std::string HumanReport::ProgressLine(const Radio& radio, Clock::time_point now, std::size_t labelWidth) const {
  std::string state;
  if (radio.end)
    state = Format("%s, %.1f s", OutcomeWord(*radio.end).c_str(), radio.end->seconds);
  else if (!radio.running)
    state = "waiting";
  else
    state = ProgressText(radio.done, radio.total, std::chrono::duration<double>(now - radio.started).count());
  if (!Several()) return state;
  return Format("%-*s  %s", static_cast<int>(labelWidth), radio.label.c_str(), state.c_str());
}
