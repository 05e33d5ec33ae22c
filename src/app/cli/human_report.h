// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a person sees of a run. The log goes to standard output as it grows
// (unless --json has that, or -q leaves it out), messages and outcomes to
// standard error one line each, with -v every command and reply too, and on
// a terminal the progress below them (not with -q). With several radios
// every line starts with its radio's name, the progress is one line a radio,
// and a table ends the run. "identify" prints its report on standard output
// instead of the log.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli_options.h"
#include "app/cli/log_lines.h"
#include "app/cli/radio_report.h"
#include "app/cli/terminal_progress.h"

class HumanReport : public RadioReport {
 public:
  // jsonOnStdout: standard output carries JSON, not the log nor the identify report.
  HumanReport(const std::vector<std::string>& labels, Mode mode, bool jsonOnStdout, Verbosity verbosity);

  void Started(std::size_t radio, const OperationStarted& event) override;
  void Identified(std::size_t radio, const RadioIdentified& event) override;
  void Progress(std::size_t radio, const LinesProcessed& event) override;
  void Log(std::size_t radio, const LogLine& event) override;
  void Message(std::size_t radio, std::string_view text) override;
  void RecordFailed(std::size_t, const FailedRecord&) override {}
  void Traffic(std::size_t radio, std::string_view line) override;
  void Finished(std::size_t radio, const RadioEnd& end) override;
  void RunMessage(std::string_view text) override;
  void RunFinished(int exitStatus) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Radio {
    std::string label;
    bool running = false;
    std::int64_t done = 0;
    std::int64_t total = 0;
    Clock::time_point started;
    std::optional<RadioIdentified> identified;
    std::optional<RadioEnd> end;
    LogLines logLines;
    std::string lastError;  // the line said last on standard error
  };

  bool Several() const { return radios_.size() > 1; }
  // "ttyUSB0: " before each line of a radio, with several.
  std::string Prefix(std::size_t radio) const;
  void PrintError(std::size_t radio, std::string_view line);
  void PrintLine(std::FILE* stream, std::string_view line);
  void WriteLog(std::size_t radio, const LogLine& event);
  void DrawProgress(bool force);
  void RedrawAfterText();
  std::string ProgressLine(const Radio& radio, Clock::time_point now, std::size_t labelWidth) const;

  std::vector<Radio> radios_;
  Mode mode_;
  bool jsonOnStdout_;
  bool logOnStdout_;
  bool showsTraffic_;
  bool outputLost_ = false;
  TerminalProgress progress_;
  Clock::time_point lastDraw_;
};

// A dialog's text on one line: its line breaks become single blanks.
std::string OneLine(std::string_view text);
