#pragma once
// One radio, one operation at a time: programming its flash from a RUF file,
// verifying it against one, or a test run. A front end starts an operation
// and answers the slot question; everything else the session does on its
// own, driven by the radio's replies and its two timers on the event loop,
// and reports through its observer. A new operation starts from fresh state.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/echo_judge.h"
#include "engine/session_observer.h"
#include "engine/traffic_log.h"
#include "links/link.h"
#include "platform/event_loop.h"
#include "ruf/ruf_file.h"
#include "ruf/ruf_survey.h"

struct RadioModel;

// Time-outs and retry limits.
inline constexpr std::int32_t kVersionReplyTimeoutMs = 10000;
inline constexpr std::int32_t kCheckedResponseTimeoutMs = 5000;
inline constexpr std::int32_t kDefaultResponseTimeoutMs = 10000;
inline constexpr std::int32_t kEraseResponseTimeoutMs = 40000;
// An expiry is answered with a resend while the line's expiries so far are at
// most this many: a command goes out at most 8 times.
inline constexpr int kMaxTimeoutRetries = 6;
// A line is resent after each of its first three checksum mismatches.
inline constexpr int kMaxChecksumRetries = 3;
// An answer that has not come within this many of its command's response
// periods never will: until then it may still arrive, late.
inline constexpr int kLateAnswerPeriods = 2;

class FlashSession : private LinkObserver {
 public:
  // The links stay the session's for its life; the traffic log is written at
  // trafficLogPath (relative paths to the working directory of the moment).
  FlashSession(EventLoop& loop, Link& serialLink, Link& udpLink, SessionObserver& observer,
               std::string trafficLogPath = "comms.txt");
  ~FlashSession() override;
  FlashSession(const FlashSession&) = delete;
  FlashSession& operator=(const FlashSession&) = delete;

  // Starts an operation, taking over from one that runs. False when it is
  // refused before anything reaches the radio; the observer has been told why.
  bool Start(const FlashRequest& request);
  // The answer to OnSlotChoiceNeeded: a stored program 1 to 6, or none.
  void ChooseSlot(int slot);
  void CancelSlot();
  // Ends the running operation at once: timers stopped, a last event line in
  // the traffic log, the log closed.
  void Abort(std::string_view reason);
  bool IsRunning() const { return running_; }
  bool IsChoosingSlot() const { return op_ && op_->choosingSlot; }

 private:
  enum class LineResult { EndOfFile, Wait, Next };
  // What the command last sent waits for. A reply that does not answer it is
  // traced and left to the response timer: only an answer of the right kind
  // may move the operation on.
  enum class Awaiting {
    Nothing,
    VersionReply,  // "?V"
    GoOn,          // the start command, E and G: "READY", "DSP", or E, G or A first
    RecordEcho,    // a record: ':' and its checksum
  };

  // The segment command that puts the radio where the file's records go.
  struct Segment {
    std::int32_t value = 0;
    std::array<std::uint8_t, 9> command{};  // 'A', 02, address, 02, value, checksum, CR
  };
  // A record that waits for the answers still owed to the command before it.
  struct HeldCommand {
    std::vector<std::uint8_t> bytes;
    CommandKey key = 0;
    std::uint8_t expected = 0;
  };

  // Everything an operation learns and keeps; a new one starts from scratch.
  struct Operation {
    FlashRequest request;
    std::int32_t fileModel = 0;
    RufFile file;
    std::int32_t totalLines = 0;
    std::int32_t linesToSend = 0;  // data lines the survey expects the sending pass to read
    std::int32_t dataLinesRead = 0;
    std::uint32_t linesProcessed = 0;
    std::int64_t startTime = 0;
    std::optional<RufProblem> slotOverlap;  // why the file cannot go to a stored program

    std::int32_t responseTimeoutMs = kDefaultResponseTimeoutMs;
    // The command being sent needs longer than the radio's usual answer time
    // (an erase, the start of the new program): it keeps its period even
    // when errors are checked.
    bool longPeriodAsked = false;
    Awaiting awaiting = Awaiting::Nothing;

    // What the radio said of itself.
    std::int32_t radioModel = 0;
    std::uint32_t dspVersion = 0;
    std::string versionText;
    const RadioModel* radio = nullptr;  // its row, once identified
    bool choosingSlot = false;
    std::optional<int> slot;  // the stored program chosen, 1 to 6
    // The start command was answered: the radio is taking the file now.
    bool started = false;
    // Version queries sent and version replies heard, to tell a late or
    // repeated answer to them from a radio that restarted.
    int versionQueries = 0;
    int versionAnswers = 0;
    std::int64_t versionQueryDeadline = 0;
    std::string lastVersionReply;
    std::int64_t lastVersionReplyAt = 0;

    bool repeatStartCommand = false;
    bool resendLine = false;
    bool resendByTimer = false;  // the resend under way follows a silence
    int checksumRetries = 0;
    int timeoutRetries = 0;
    std::int32_t checksumErrors = 0;
    std::int32_t failureFlag = 0;
    std::uint8_t expectedChecksum = 0;

    // Which echo answers which record.
    EchoJudge judge;
    CommandKey lastKey = 0;
    CommandKey lineKey = 0;     // the record of the line being sent, every sending of it
    CommandKey restoreKey = 0;  // the segment command that goes before it after a silence
    CommandKey awaitedKey = 0;  // what the echo awaited answers
    std::optional<HeldCommand> held;

    // The segment the radio was last sent, while no resend has come since:
    // an extended-address record equal to it is not sent again.
    std::optional<std::int32_t> segmentSent;
    // The segment the file's records go to, once it has set one.
    std::optional<Segment> fileSegment;
    // The segment the radio is known to hold: confirmed, and no silence
    // since (a radio that restarts forgets it).
    std::optional<std::int32_t> radioSegment;
    // The segment command the current line sent, confirmed with its echo.
    std::optional<std::int32_t> segmentAwaited;
    bool restoringSegment = false;

    std::string lineBuffer;
    std::string savedLine;
    std::array<std::uint8_t, 264> commandBuffer{};  // the longest record, with its framing
  };

  // The operation start.
  bool StartOperation(const FlashRequest& request);
  void StartRunning();
  void Finish(Outcome outcome);

  // Line processing, continuation and the end.
  LineResult ProcessLine();
  LineResult ProcessIntelHexLine();
  LineResult ProcessSRecordLine();
  LineResult ProcessDirectiveLine();
  LineResult SkipDamagedDirective();
  // Sends a record or segment command, or holds it while answers owed to
  // another command may still come.
  void SendEchoCommand(std::span<const std::uint8_t> command, CommandKey key, std::uint8_t expected);
  void SendHeldCommand();
  bool NeedsSegmentRestore() const;
  LineResult RestoreSegment();
  std::int64_t AnswerDeadline() const;
  bool RepliesJudged() const;
  void EndOfFileChecks();
  void LogFileChecksumError(std::uint8_t computed, std::uint8_t inFile);
  void ContinueProcessing();
  void EndOfProcessing();
  void ShowCommFailure();

  // The radio's replies.
  void ParseReply(std::span<const std::uint8_t> reply);
  void HandleVersionReply(std::span<const std::uint8_t> reply);
  void CheckModelAndStart();
  void HandleChecksumReply(std::optional<std::uint8_t> reported);
  void HandleVersionReplyWhileSending(std::span<const std::uint8_t> reply);
  void RadioRestarted();
  void ConfirmRecord();
  void LeaveToTimer();
  void SendVersionQuery();

  // Silence.
  void OnResponseTimer();
  void OnVersionReplyTimer();

  // Commands and the traffic log.
  void SendCommand(std::span<const std::uint8_t> command);
  void SendCommand(std::string_view command);
  void LogSent(std::string_view text);
  void LogReceived(std::string_view text);
  void LogEvent(std::string_view label, std::string_view text);
  // Writes to the traffic log; a trace that cannot be written is said once
  // per operation in the log, and the operation goes on.
  void Trace(std::string_view text);
  void ArmResponseTimer();
  void KillResponseTimer();
  void CloseConnection();

  // The log and the status panes.
  void AppendLog(std::string_view text);
  void ShowStatus(int pane, std::string_view text);

  // LinkObserver
  void OnReply(std::span<const std::uint8_t> reply) override { ParseReply(reply); }
  void OnLinkLog(std::string_view text) override { AppendLog(text); }
  void OnLinkMessage(std::string_view text) override { observer_.OnMessage(text); }
  void OnLinkTrace(std::string_view label, std::string_view text) override { LogEvent(label, text); }
  void OnLinkLost(std::error_code why) override;

  EventLoop& loop_;
  Link& serialLink_;
  Link& udpLink_;
  Link* link_ = nullptr;  // the link of the latest operation
  SessionObserver& observer_;
  std::string trafficLogPath_;
  TrafficLog trafficLog_;
  bool traceFailureShown_ = false;
  std::unique_ptr<Timer> responseTimer_;
  std::unique_ptr<Timer> versionReplyTimer_;
  std::unique_ptr<Timer> holdTimer_;  // a held record's wait for owed answers
  std::unique_ptr<Operation> op_;
  bool running_ = false;
};
