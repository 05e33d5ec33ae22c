// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One radio, one operation at a time: programming its flash from a RUF file,
// verifying it against one, or a test run. A front end starts an operation
// and answers the slot question; everything else the session does on its
// own, driven by the radio's replies and its timers on the event loop, and
// reports as events. A new operation starts from fresh state.
//
// The session is the state machine only: what a line sends is LineCommands',
// whose echo an answer is EchoJudge's, what a reply may do is RuleFor's, and
// the trace is TrafficTrace's.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/echo_judge.h"
#include "engine/line_commands.h"
#include "engine/operation_policy.h"
#include "engine/reply_rules.h"
#include "engine/session_events.h"
#include "engine/traffic_trace.h"
#include "links/link.h"
#include "platform/event_loop.h"
#include "ruf/ruf_file.h"
#include "ruf/ruf_survey.h"

class FlashSession : private LinkObserver {
 public:
  // The links stay the session's for its life; the traffic log is written at
  // trafficLogPath (relative paths to the working directory of the moment).
  FlashSession(EventLoop& loop, Link& serialLink, Link& udpLink, SessionEvents& events,
               std::string trafficLogPath = "comms.txt");
  ~FlashSession() override;
  FlashSession(const FlashSession&) = delete;
  FlashSession& operator=(const FlashSession&) = delete;

  // Starts an operation, taking over from one that runs. False when it is
  // refused before anything reaches the radio; its events have said why.
  bool Start(const FlashRequest& request);
  // The answer to the slot question: a stored program 1 to 6, or none.
  void ChooseSlot(int slot);
  void CancelSlot();
  // Ends the running operation at once: timers stopped, the reason as the
  // last line of its log and its traffic log, the traffic log closed. An
  // update stopped half-way is recalled at the start of the next operation.
  void Abort(std::string_view reason);
  bool IsRunning() const { return running_; }
  // Stopping or replacing the running operation must be asked first: its
  // policy's answer for what stopping it now leaves.
  bool IsRewritingFlash() const { return running_ && op_ && op_->policy.StopNeedsQuestion(op_->Left()); }
  // The running operation has sent an erase: a test run's erases the radio
  // as a program run's does, though it writes no record.
  bool HasErased() const { return running_ && op_ && op_->erased; }
  // What stopping the running operation now leaves in the radio's flash.
  LeftInRadio WhatStoppingLeaves() const { return running_ && op_ ? op_->Left() : LeftInRadio::AsItWas; }
  bool IsChoosingSlot() const { return op_ && op_->phase == Phase::ChoosingSlot; }
  // The radio's link has delivered a copy of an answer in this operation:
  // from then on every record waits out a recent equal echo's copy window.
  bool LinkHasShownCopies() const { return op_ && op_->judge.CopiesSeen(); }
  // The operation started last (0 before the first).
  OperationId CurrentOperation() const { return lastOperation_; }

 private:
  enum class LineResult { EndOfFile, Wait, Next };
  // Where an operation is on its way to the radio's flash.
  enum class Phase {
    Identifying,   // the version query is out: the radio has not named itself
    ChoosingSlot,  // the person chooses the stored program; nothing is awaited
    Starting,      // the start command is out: the radio has not taken the file
    Sending,       // the radio takes the file, line by line
  };
  // A command that waits: a record for the answers still owed to the
  // command before it, or a command answered by a go-on reply for the copy
  // window of the go-on reply before it.
  struct HeldCommand {
    std::vector<std::uint8_t> bytes;
    CommandKey key = 0;
    std::uint8_t expected = 0;
    bool goOn = false;
  };

  // What an operation is, and what it learns on its way.
  struct Operation {
    explicit Operation(const FlashRequest& r, OperationId i)
        : id(i), request(r), policy(PolicyFor(r)), commands(r.mode, policy.judged), judge(policy.copyWindowMs) {}
    OperationId id;
    FlashRequest request;
    OperationPolicy policy;
    Phase phase = Phase::Identifying;
    std::int32_t fileModel = 0;
    RufFile file;
    std::optional<RufProblem> slotOverlap;  // why the file cannot go to a stored program
    std::vector<RufProblem> problems;       // the survey's, for a run that sends the file all the same
    int problemCount = 0;
    std::string fileFault;  // why the file failed the operation, once it has
    std::int64_t startTime = 0;
    bool followsProgram = false;  // the verify half of a program that succeeded

    // Progress through the file.
    std::int32_t totalLines = 0;
    std::int32_t linesToSend = 0;      // data lines the survey expects the sending pass to read
    std::optional<WireTime> wireTime;  // what the records take on the link, said before sending
    std::int32_t dataLinesRead = 0;
    std::uint32_t linesProcessed = 0;
    int lineNumber = 0;       // of the line last read, counting from 1
    std::string savedLine;    // the line being sent, replayed by a resend
    FailedRecord lineRecord;  // where the line's data record goes
    std::vector<FailedRecord> failedRecords;

    // What the radio said of itself.
    std::int32_t radioModel = 0;
    std::uint32_t dspVersion = 0;
    std::string versionText;
    const RadioModel* radio = nullptr;  // its row, once identified
    std::optional<int> slot;            // the stored program chosen, 1 to 6
    bool radioAnswered = false;
    bool flashTouched = false;  // a program run's erase or a record went out
    bool erased = false;        // an erase went out, in a program or test run
    LeftInRadio Left() const {
      if (followsProgram) return LeftInRadio::Programmed;
      return flashTouched ? LeftInRadio::PartlyProgrammed : erased ? LeftInRadio::Erased : LeftInRadio::AsItWas;
    }
    // Version queries sent and version replies heard, to tell a late or
    // repeated answer to them from a radio that restarted.
    int versionQueries = 0;
    int versionAnswers = 0;
    std::int64_t versionQueryDeadline = 0;
    std::string lastVersionReply;
    std::int64_t lastVersionReplyAt = 0;

    // What the command last sent waits for, and for how long.
    Awaiting awaiting = Awaiting::Nothing;
    std::int32_t askedPeriodMs = kDefaultResponseTimeoutMs;  // what the command asks for; the policy decides
    bool longPeriodAsked = false;
    LineCommands commands;
    EchoJudge judge;
    CommandKey lastKey = 0;
    CommandKey lineKey = 0;     // every sending of the line's command, until a silence
    CommandKey restoreKey = 0;  // the segment command sent before the line's record
    CommandKey awaitedKey = 0;  // whose echo is awaited
    std::optional<HeldCommand> held;
    std::optional<std::int32_t> segmentAwaited;  // the segment the command awaited sets
    bool restoringSegment = false;

    // Resends and the counts that judge the operation.
    bool repeatStartCommand = false;  // the start command goes again on a silence: no reply yet
    bool resendLine = false;
    bool resendByTimer = false;  // the resend under way follows a silence
    int checksumRetries = 0;
    int timeoutRetries = 0;
    std::int32_t checksumErrors = 0;
    bool failed = false;  // a line was given up or the file failed
  };

  // The start and the end.
  bool Begin(const FlashRequest& request, OperationId id, bool followsProgram);
  void StartVerifyHalf();
  bool OpenLinkAndAskVersion();
  bool Refuse(std::string_view message, std::string why);
  bool TraceIsTheFile() const;
  void FileFailed(std::string sentence);
  void Finish(Outcome outcome, EndCause cause, std::string detail = {});
  EndCause CompletedCause() const;
  void EndOfProcessing();
  void EndInCommFailure(EndCause cause, std::string detail = {});
  void StopAllTimers();
  void RecallStoppedUpdate();
  void OpenTrace();

  // Line processing.
  void ContinueProcessing();
  LineResult ProcessLine();
  LineResult Execute(const LineStep& step);
  void EndOfFileChecks();
  std::string DamagedLineText() const;
  void SendEchoCommand(std::span<const std::uint8_t> command, CommandKey key, std::uint8_t expected);
  void SendGoOnCommand(std::span<const std::uint8_t> command);
  void SendHeldCommand();
  std::int64_t AnswerDeadline() const;

  // The radio's replies.
  void ParseReply(std::span<const std::uint8_t> reply);
  void HandleChecksumReply(std::optional<std::uint8_t> reported, bool echoAwaited);
  // The record awaited was answered with another checksum: it goes again,
  // or after its retries it is given up. afterPossibleCopy: the answer was
  // first left alone as a copy, which may have hidden a radio that
  // restarted.
  void RecordMismatch(bool afterPossibleCopy);
  void OnSuspicionTimer();
  void ConfirmRecord();
  void HandleVersionReply(std::span<const std::uint8_t> reply);
  void HandleVersionReplyWhileSending(std::span<const std::uint8_t> reply);
  void CheckModelAndStart();
  void RadioRestarted();
  void SendVersionQuery();
  void TraceLeftToTimer();

  // Silence.
  void OnResponseTimer();
  void OnVersionReplyTimer();

  // Commands, the response timer and the events.
  void SendCommand(std::span<const std::uint8_t> command);
  void SendCommand(std::string_view command);
  void ArmResponseTimer();
  void StopResponseTimer() { responseTimer_->Stop(); }
  void CloseConnection();
  void Log(std::string_view text, LogLevel level = LogLevel::Info);
  void Message(std::string_view text);
  void Progress();

  // LinkObserver
  void OnReply(std::span<const std::uint8_t> reply) override { ParseReply(reply); }
  void OnLinkTrace(std::string_view label, std::string_view text) override { trace_.Event(label, text); }
  void OnLinkError(std::error_code why) override;
  void OnLinkLost(std::error_code why) override;
  void OnNothingListens(std::error_code why, std::string_view where) override;

  EventLoop& loop_;
  Link& serialLink_;
  Link& udpLink_;
  Link* link_ = nullptr;  // the link of the latest operation
  SessionEvents& events_;
  std::string trafficLogPath_;
  TrafficTrace trace_;
  std::unique_ptr<Timer> responseTimer_;
  std::unique_ptr<Timer> versionReplyTimer_;
  std::unique_ptr<Timer> holdTimer_;       // a held record's wait for owed answers
  std::unique_ptr<Timer> suspicionTimer_;  // an echo left alone as a possible copy
  // The verify half starts once the program half's last reply is handled.
  std::unique_ptr<Timer> verifyHalfTimer_;
  std::unique_ptr<Operation> op_;
  OperationId lastOperation_ = 0;
  bool running_ = false;
  // Why the last update stopped half-way, until the next operation has said it.
  std::optional<std::string> stoppedUpdate_;
};
