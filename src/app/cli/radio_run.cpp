// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/radio_run.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/cli/error_checking_choice.h"
#include "app/cli/exit_status.h"
#include "app/cli/file_open_failure.h"
#include "app/cli/human_report.h"
#include "app/cli/json_report.h"
#include "app/cli/radio_targets.h"
#include "app/cli/run_request.h"
#include "app/common/dialog_texts.h"
#include "app/common/flash_station.h"
#include "base/signal_pipe.h"
#include "base/text.h"
#include "engine/operation_policy.h"
#include "platform/qt/qt_event_loop.h"
#include "settings/settings.h"

namespace {

// Every report of the run, told the same.
class Reports {
 public:
  void Add(std::unique_ptr<RadioReport> report) { reports_.push_back(std::move(report)); }
  template <typename F>
  void Each(F tell) {
    for (const std::unique_ptr<RadioReport>& report : reports_) tell(*report);
  }

 private:
  std::vector<std::unique_ptr<RadioReport>> reports_;
};

// One radio's session, its events handed to the reports with the radio's
// place, and its end to the run.
class RadioSession : public SessionEvents {
 public:
  // fileAsGiven: the file as the command line names it, for the words of
  // a refusal.
  RadioSession(std::size_t index, EventLoop& loop, std::string traceFile, Reports& reports, std::optional<int> slot,
               std::string fileAsGiven, std::function<void()> onFinished)
      : index_(index),
        reports_(reports),
        slot_(slot),
        fileAsGiven_(std::move(fileAsGiven)),
        onFinished_(std::move(onFinished)),
        station_(loop, *this, std::move(traceFile)) {}

  FlashSession& Session() { return station_.Session(); }
  // The run's exit status for this radio; an operation cut off by the end
  // of the loop lost its radio.
  int ExitStatus() const { return end_ ? end_->exitStatus : kExitCommFailure; }

  // Stops a running operation, saying what that leaves in the radio: only an
  // update's erase and records change its flash.
  void Interrupt() {
    if (!Session().IsRunning()) return;
    const std::string text = StoppedText("Interrupted", Session().WhatStoppingLeaves());
    Tell(text);
    Session().Abort(text);
  }

  void Start(const FlashRequest& request) {
    request_ = request;
    // A refusal has been reported as the operation's end.
    Session().Start(request);
  }

  void OnStarted(const OperationStarted& event) override {
    // A verify that reads the program back is part of its operation's time.
    if (!event.followsProgram) started_ = std::chrono::steady_clock::now();
    reports_.Each([&](RadioReport& r) { r.Started(index_, event); });
  }
  void OnIdentified(const RadioIdentified& event) override {
    reports_.Each([&](RadioReport& r) { r.Identified(index_, event); });
  }
  void OnProgress(const LinesProcessed& event) override {
    reports_.Each([&](RadioReport& r) { r.Progress(index_, event); });
  }
  void OnLog(const LogLine& event) override {
    reports_.Each([&](RadioReport& r) { r.Log(index_, event); });
  }
  void OnMessage(OperationId, std::string_view text) override { Tell(text); }
  void OnRecordFailed(OperationId, const FailedRecord& record) override {
    reports_.Each([&](RadioReport& r) { r.RecordFailed(index_, record); });
  }
  void OnTraffic(OperationId, std::string_view line) override {
    reports_.Each([&](RadioReport& r) { r.Traffic(index_, line); });
  }
  void OnSlotQuestion(OperationId) override {
    if (slot_) {
      Tell(*slot_ > 0 ? Format("Extended memory: programming radio personality %d", *slot_)
                      : std::string("Extended memory: slot choice cancelled"));
    } else {
      Tell(
          "The radio has extended memory and asks which of its six programs to replace: run again with "
          "--slot 1..6 (or --slot cancel). Nothing was written.");
    }
    if (slot_ && *slot_ > 0)
      Session().ChooseSlot(*slot_);
    else
      Session().CancelSlot();
  }
  void OnFinished(const OperationFinished& event) override {
    // The session's own message names no file and no reason.
    if (event.result.outcome == Outcome::Refused && request_.mode != Mode::Identify)
      if (const std::optional<int> error = FileOpenError(request_.filePath))
        Tell(FileOpenFailureText(fileAsGiven_, *error));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    end_ = RadioEnd{event.result, ExitStatusOf(event.result), seconds};
    reports_.Each([&](RadioReport& r) { r.Finished(index_, *end_); });
    onFinished_();
  }

 private:
  void Tell(std::string_view text) {
    reports_.Each([&](RadioReport& r) { r.Message(index_, text); });
  }

  std::size_t index_;
  Reports& reports_;
  std::optional<int> slot_;
  std::string fileAsGiven_;
  std::function<void()> onFinished_;
  FlashRequest request_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::optional<RadioEnd> end_;
  FlashStation station_;  // last: its session reports to the members above
};

}  // namespace

int RunOnRadios(const CliOptions& options, QCoreApplication& app) {
  // Read, never written back: the options hold for this run only.
  Settings settings;
  const std::filesystem::path settingsPath = CurrentSettingsFilePath();
  const std::error_code settingsError = LoadSettings(settingsPath, settings);
  const RunRequest run = ReadRunRequest(options, settings);
  const FlashRequest& request = run.request;
  const Mode mode = request.mode;
  const OperationPolicy policy = PolicyFor(request, run.slot.has_value());

  std::vector<std::string> labels;
  labels.reserve(run.radios.size());
  for (const RadioTarget& target : run.radios) labels.push_back(RadioLabel(target));
  const std::vector<std::string> traceFiles = TraceFileNames(run.radios);

  Reports reports;
  reports.Add(std::make_unique<HumanReport>(labels, mode, run.json, run.verbosity));
  if (run.json) reports.Add(std::make_unique<JsonReport>(labels, stdout));
  const auto runMessage = [&](std::string_view text) { reports.Each([&](RadioReport& r) { r.RunMessage(text); }); };
  if (settingsError) runMessage(SettingsNotReadText(settingsPath, settingsError));

  if (const auto problem = policy.problem) {
    runMessage(NeedsErrorCheckingText(*problem == RequestProblem::VerifyNeedsChecking ? "Verifying" : "--slot",
                                      run.errorChecking));
    for (std::size_t i = 0; i < run.radios.size(); ++i)
      reports.Each([&](RadioReport& r) { r.Finished(i, RadioEnd{std::nullopt, kExitRefused, 0}); });
    reports.Each([&](RadioReport& r) { r.RunFinished(kExitRefused); });
    return kExitRefused;
  }
  if (mode == Mode::Test)
    runMessage(
        "Test mode: the radio's program area is erased and the file sent without checking any answer; "
        "nothing is known of the result.");
  else if (policy.checking == ErrorChecking::Ignored)
    runMessage(ErrorCheckingOffWarning(run.errorChecking));

  QtEventLoop loop;
  std::size_t finished = 0;
  std::vector<std::unique_ptr<RadioSession>> radios;
  for (std::size_t i = 0; i < run.radios.size(); ++i) {
    radios.push_back(std::make_unique<RadioSession>(i, loop, traceFiles[i], reports, run.slot, run.fileAsGiven, [&] {
      // The rest of the call (the session's own last steps) runs first.
      if (++finished == run.radios.size()) loop.Defer([] { QCoreApplication::exit(0); });
    }));
  }

  // Ctrl-C stops every operation cleanly.
  SignalPipe stopSignals;
  std::string signalError;
  if (!stopSignals.Open({SIGINT, SIGTERM}, signalError)) return kExitRefused;
  QSocketNotifier signalNotifier(stopSignals.Fd(), QSocketNotifier::Read);
  bool interrupted = false;
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    while (stopSignals.Take()) {
    }
    interrupted = true;
    for (const std::unique_ptr<RadioSession>& radio : radios) radio->Interrupt();
    runMessage("Interrupted.");
    QCoreApplication::exit(0);
  });
  // A flash must not die half-way because the reader of our output went away
  // (a closed pipe, a dropped SSH session): it runs to its end, and the
  // trace tells how it went.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);

  QTimer::singleShot(0, &app, [&] {
    for (std::size_t i = 0; i < radios.size(); ++i) {
      FlashRequest own = request;
      own.link = LinkSettingsFor(run.radios[i], request.link);
      radios[i]->Start(own);
    }
  });
  app.exec();

  std::vector<int> statuses;
  statuses.reserve(radios.size());
  for (const std::unique_ptr<RadioSession>& radio : radios) statuses.push_back(radio->ExitStatus());
  const int status = interrupted ? kExitInterrupted : WorstExitStatus(statuses);
  reports.Each([&](RadioReport& r) { r.RunFinished(status); });
  return status;
}
