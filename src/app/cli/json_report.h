// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --json: every event of every radio as one JSON object a line on standard
// output. Progress goes out at most ten times a second for each radio, and
// its last count before the radio's end; the log goes out a line at a time.
// A program's and a verify's events say which half of the operation they
// belong to ("phase"): a program read back has both.

#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/log_lines.h"
#include "app/cli/progress_text.h"
#include "app/cli/radio_report.h"

class QJsonObject;

class JsonReport : public RadioReport {
 public:
  JsonReport(std::vector<std::string> labels, std::FILE* out);

  void Started(std::size_t radio, const OperationStarted& event) override;
  void Identified(std::size_t radio, const RadioIdentified& event) override;
  void Progress(std::size_t radio, const LinesProcessed& event) override;
  void Log(std::size_t radio, const LogLine& event) override;
  void Message(std::size_t radio, std::string_view text) override;
  void RecordFailed(std::size_t radio, const FailedRecord& record) override;
  void Finished(std::size_t radio, const RadioEnd& end) override;
  void RunMessage(std::string_view) override {}
  void RunFinished(int exitStatus) override;

 private:
  struct Radio {
    std::string label;
    ProgressThrottle throttle;
    LinesProcessed last;
    LogLines logLines;
    const char* phase = nullptr;  // none for a test run or an identification
  };
  void Write(const Radio& radio, QJsonObject object);
  void WriteOwedProgress(Radio& radio);
  void Write(const QJsonObject& object);

  std::vector<Radio> radios_;
  std::FILE* out_;
  bool outputLost_ = false;
};
