#pragma once
// What a person at a terminal sees of an operation: the log on standard
// output as it grows, messages and the outcome as one line each on standard
// error, and a progress bar on standard error when it is a terminal.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/session_events.h"

class CliObserver : public SessionEvents {
 public:
  // slot answers the extended-memory question (nullopt: the user gave none).
  // onSlot and onFinished hand the answer and the end back to the program.
  CliObserver(std::optional<int> slot, std::function<void(std::optional<int>)> onSlot,
              std::function<void(const SessionResult&)> onFinished);

  void OnStarted(const OperationStarted& event) override;
  void OnIdentified(const RadioIdentified&) override {}
  void OnProgress(const LinesProcessed& event) override;
  void OnLog(const LogLine& event) override;
  void OnMessage(OperationId operation, std::string_view text) override;
  void OnSlotQuestion(OperationId operation) override;
  void OnFinished(const OperationFinished& event) override;

  // A line on standard error, clear of the progress bar.
  void PrintError(std::string_view line);

 private:
  void DrawProgress(bool force);
  void ClearProgress();

  std::optional<int> slot_;
  std::function<void(std::optional<int>)> onSlot_;
  std::function<void(const SessionResult&)> onFinished_;
  bool running_ = false;
  bool outputLost_ = false;
  bool progressOnTerminal_;
  bool progressShown_ = false;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// A dialog's text on one line: its line breaks become single blanks.
std::string OneLine(std::string_view text);
