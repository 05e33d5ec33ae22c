// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/flash_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file_identity.h"
#include "base/system_error.h"
#include "base/text.h"
#include "engine/link_texts.h"
#include "radio/radio_models.h"
#include "radio/reply.h"
#include "ruf/ruf_line.h"

namespace {

constexpr std::string_view kParserLabel = "serial response parser";

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

FlashSession::FlashSession(EventLoop& loop, Link& serialLink, Link& udpLink, SessionEvents& events,
                           std::string trafficLogPath)
    : loop_(loop),
      serialLink_(serialLink),
      udpLink_(udpLink),
      events_(events),
      trafficLogPath_(std::move(trafficLogPath)),
      trace_([&loop] { return loop.UtcNow(); }, [this](const std::string& text) { Log(text, LogLevel::Warning); },
             [this](std::string_view line) {
               if (op_) events_.OnTraffic(op_->id, line);
             }),
      responseTimer_(loop.CreateTimer([this] { OnResponseTimer(); })),
      versionReplyTimer_(loop.CreateTimer([this] { OnVersionReplyTimer(); })),
      holdTimer_(loop.CreateTimer([this] { SendHeldCommand(); })),
      suspicionTimer_(loop.CreateTimer([this] { OnSuspicionTimer(); })),
      verifyHalfTimer_(loop.CreateTimer([this] { StartVerifyHalf(); })) {
  serialLink_.SetObserver(this);
  udpLink_.SetObserver(this);
}

FlashSession::~FlashSession() {
  serialLink_.SetObserver(nullptr);
  udpLink_.SetObserver(nullptr);
}

// ---------------------------------------------------------------------------
// The start and the end.

bool FlashSession::Start(const FlashRequest& request) {
  // The new operation takes over from one that is still running.
  if (running_) Abort("Replaced by a new operation");
  return Begin(request, ++lastOperation_, false);
}

bool FlashSession::Begin(const FlashRequest& request, OperationId id, bool followsProgram) {
  if (op_) op_->file.Close();
  op_ = std::make_unique<Operation>(request, id);
  Operation& s = *op_;
  s.followsProgram = followsProgram;
  running_ = true;  // until it is refused or ends: its events belong to it
  if (request.mode == Mode::Identify) {
    // Only the version query goes out: the cable check a person does first.
    events_.OnStarted({s.id, request.mode, {}, 0, {}});
    RecallStoppedUpdate();
    return OpenLinkAndAskVersion();
  }

  // The file is judged whole before the operation is told to have started,
  // so that it starts with its count.
  s.fileModel = ModelFromFileName(request.filePath);
  const bool opened = s.file.Open(request.filePath);
  const int openError = opened ? 0 : errno;
  std::optional<RufSurvey> survey;
  if (opened) {
    survey = SurveyRufFile(s.file);
    s.totalLines = survey->dataLines;
    s.linesToSend = survey->linesToSend;
    s.slotOverlap = survey->slotOverlap;
    s.problems = survey->problems;
    s.problemCount = survey->problemCount;
    s.wireTime = WireTimeOf(request.link.kind, survey->wireBytes);
  }
  events_.OnStarted({s.id, request.mode, request.filePath, s.totalLines, s.wireTime, followsProgram});
  RecallStoppedUpdate();

  if (s.policy.checking == ErrorChecking::Ignored)
    Log("\r\n *** Detected Command Line Switch to Ignore Radio Responses and Errors *** \r\n");
  Log("\r\n Flash Rom Update File - " + EscapeControlCharacters(request.filePath) + "\r\n\r\n");
  if (request.mode == Mode::Verify)
    Log(" Please be patient while your radio is being verified.");
  else if (request.mode == Mode::Program)
    Log(" Please be patient while your radio is being updated.");
  Log("\r\n\r\n");

  if (!opened) {
    const std::string why = "The file cannot be opened: " + FileOpenErrorText(openError);
    Log(" " + why + "\r\n", LogLevel::Error);
    return Refuse("Unable to open file", why);
  }
  Log(Format(" %d total data lines in file.", s.totalLines));
  Log("\r\n");
  // A damaged record must never be programmed, nor is a line that cannot be
  // read compared; a file the radio cannot take, or that holds nothing or
  // only part of an image, proves nothing in any mode.
  std::string refusal;
  if (TraceIsTheFile())
    refusal = "The selected file " + EscapeControlCharacters(request.filePath) + " is the traffic log " +
              EscapeControlCharacters(trafficLogPath_) +
              ", which every operation writes anew: it would be destroyed. Rename the file, or move it to another "
              "folder.";
  else if (const int error = survey->readError)
    refusal = Format("The selected file cannot be read: %s.", SystemError(error).message().c_str());
  else if (const auto problem = survey->Refusal(request.mode != Mode::Test))
    refusal = RefusalLead(problem->kind) + problem->text + ".";
  else if (s.policy.problem == RequestProblem::VerifyNeedsChecking)
    refusal = "Verifying needs every answer of the radio checked, and error checking is off.";
  if (!refusal.empty()) {
    const std::string reason = refusal + " Nothing was sent to the radio.";
    Log(" " + reason + "\r\n", LogLevel::Error);
    return Refuse(reason, refusal);
  }
  if (!s.file.Rewind()) {
    const std::string why = Format("The file cannot be read again: %s", SystemError(errno).message().c_str());
    Log(" " + why + "\r\n", LogLevel::Error);
    return Refuse("Unable to open file", why);
  }

  s.startTime = loop_.WallSeconds();
  return OpenLinkAndAskVersion();
}

// Every operation begins so: the link opens, and the radio is asked who it is.
bool FlashSession::OpenLinkAndAskVersion() {
  const LinkSettings& settings = op_->request.link;
  link_ = settings.kind == LinkKind::Serial ? &serialLink_ : &udpLink_;
  Log(InterfaceLogLine(settings.kind));
  if (const LinkOpenError error = link_->Open(settings)) {
    const OpenFailureWords words = DescribeOpenFailure(settings, error);
    Log(words.log, LogLevel::Error);
    for (const std::string& message : words.messages) Message(message);
    Finish(Outcome::Refused, EndCause::LinkNotOpened, std::string(TrimBlanks(words.log)));
    return false;
  }
  if (const std::error_code problem = link_->PeerProblem())
    Log(PeerProblemLogLine(settings, problem), LogLevel::Warning);
  if (op_->wireTime) Log(WireTimeLogLine(*op_->wireTime, op_->policy.verifyFollows));
  OpenTrace();
  versionReplyTimer_->Start(std::chrono::milliseconds(kVersionReplyTimeoutMs));
  SendVersionQuery();
  return true;
}

// The trace is created anew, truncated: were it the file being read (a
// firmware file named like it, or a link to it), the file would be gone. A
// trace that does not exist yet destroys nothing.
bool FlashSession::TraceIsTheFile() const {
  const std::optional<FileIdentity> trace = IdentityOf(trafficLogPath_);
  return trace && trace == IdentityOf(op_->request.filePath);
}

// A refusal before anything reached the radio, which the log has said: a
// message says it too, and the result says why.
bool FlashSession::Refuse(std::string_view message, std::string why) {
  op_->file.Close();
  Message(message);
  Finish(Outcome::Refused, EndCause::FileRefused, std::move(why));
  return false;
}

void FlashSession::Finish(Outcome outcome, EndCause cause, std::string detail) {
  if (!op_ || !running_) return;
  running_ = false;
  holdTimer_->Stop();
  suspicionTimer_->Stop();
  Operation& s = *op_;
  if (s.phase == Phase::ChoosingSlot) s.phase = Phase::Identifying;
  SessionResult result;
  result.outcome = outcome;
  result.mode = s.request.mode;
  result.failed = s.failed;
  result.checksumErrors = s.checksumErrors;
  result.judged = s.policy.checking != ErrorChecking::Ignored;
  result.radioAnswered = s.radioAnswered;
  result.failedRecords = s.failedRecords;
  result.left = s.Left();
  result.fileFault = s.fileFault;
  result.cause = cause;
  result.causeDetail = std::move(detail);
  result.followsProgram = s.followsProgram;
  if (cause == EndCause::RadioSilent) {
    result.silentLine = s.lineNumber;
    result.tries = s.timeoutRetries + 1;
  }
  events_.OnFinished({s.id, result});
}

void FlashSession::Abort(std::string_view reason) {
  if (!running_) return;
  StopAllTimers();
  if (op_->flashTouched) stoppedUpdate_ = std::string(reason);
  Log(" " + std::string(reason) + "\r\n", LogLevel::Error);
  trace_.Event("Operation Stopped", reason);
  trace_.Close();
  Finish(Outcome::Aborted, EndCause::Interrupted, std::string(reason));
}

// The log and the trace of an operation begin anew: an update left half-way
// before it is said first, so that neither hides it. The trace it was
// stopped in is replaced only once the new one says it.
void FlashSession::RecallStoppedUpdate() {
  if (stoppedUpdate_)
    Log(" The update before this operation was stopped: " + *stoppedUpdate_ + "\r\n", LogLevel::Warning);
}

// A verify half goes on in its program half's trace: one file tells the
// whole operation.
void FlashSession::OpenTrace() {
  trace_.Open(trafficLogPath_, op_->followsProgram);
  if (!stoppedUpdate_) return;
  trace_.Event("Update Stopped Before", *stoppedUpdate_);
  stoppedUpdate_.reset();
}

void FlashSession::StopAllTimers() {
  verifyHalfTimer_->Stop();
  versionReplyTimer_->Stop();
  StopResponseTimer();
  holdTimer_->Stop();
  suspicionTimer_->Stop();
}

void FlashSession::ChooseSlot(int slot) {
  if (!IsChoosingSlot()) return;
  if (slot < 1 || slot > op_->policy.radio->storedPrograms) return CancelSlot();
  op_->phase = Phase::Identifying;
  op_->slot = slot;
  op_->commands.SetSlot(slot);
  CheckModelAndStart();
}

void FlashSession::CancelSlot() {
  if (!IsChoosingSlot()) return;
  op_->phase = Phase::Identifying;
  // The radio is told that no program follows; the operation is over.
  SendCommand("P0\r");
  StopResponseTimer();
  Finish(Outcome::SlotCancelled, EndCause::SlotNotChosen);
}

void FlashSession::EndOfProcessing() {
  Operation& s = *op_;
  const int elapsed = static_cast<int>(loop_.WallSeconds() - s.startTime);
  Log(Format("%d Lines Processed in %d Seconds\r\n", s.totalLines, elapsed));
  trace_.Event("End of Processing",
               Format("%d Checksum Errors Encountered. Total time %d Seconds", s.checksumErrors, elapsed));
  trace_.Event("END OF ACTION", Format("FailureFlag=%d Total Errors=%d", s.failed ? 1 : 0, s.checksumErrors));
  StopResponseTimer();
  CloseConnection();
  if (s.policy.verifyFollows && CompletedCause() == EndCause::Completed) {
    if (!s.slot) {
      // The program's last reply is still being handled: the new half's
      // state replaces this one's once it has returned.
      verifyHalfTimer_->Start(std::chrono::milliseconds(0));
      return;
    }
    Log(Format(" Radio personality %d is not verified: a verify cannot name a stored program.\r\n", *s.slot),
        LogLevel::Warning);
  }
  Finish(Outcome::Completed, CompletedCause(), s.fileFault);
}

// The program succeeded: the same file is compared with the radio's flash,
// from a new version query on, as the operation's second half.
void FlashSession::StartVerifyHalf() {
  verifyHalfTimer_->Stop();
  if (!running_ || !op_) return;
  FlashRequest verify = op_->request;
  verify.mode = Mode::Verify;
  const bool copiesSeen = op_->judge.CopiesSeen();
  Log(" Update complete: the radio's flash is now read back and compared with the file.\r\n");
  Begin(verify, op_->id, true);
  // The link that repeated the program's answers may repeat the verify's.
  if (copiesSeen) op_->judge.CopiesSeenBefore();
}

void FlashSession::EndInCommFailure(EndCause cause, std::string detail) {
  Finish(Outcome::CommFailure, cause, std::move(detail));
}

// Why an operation that reached the end of its file ended as it did.
EndCause FlashSession::CompletedCause() const {
  const Operation& s = *op_;
  if (s.request.mode == Mode::Test) return s.failed ? EndCause::FileFailed : EndCause::TestRun;
  if (s.policy.checking == ErrorChecking::Ignored) return EndCause::ErrorsIgnored;
  if (!s.fileFault.empty()) return EndCause::FileFailed;
  if (s.failed || s.checksumErrors > 0)
    return s.request.mode == Mode::Verify ? EndCause::FlashDiffers : EndCause::RecordsGivenUp;
  return EndCause::Completed;
}

void FlashSession::CloseConnection() {
  trace_.Close();
  StopResponseTimer();
  Log(" Close Communications Port\r\n");
  op_->file.Close();
  Log(" Close File\r\n");
  // The serial port stays open, so that what the radio sends afterwards is
  // still heard; the datagram socket closes.
  link_->EndOperation();
}

// ---------------------------------------------------------------------------
// Line processing: one line of the file becomes at most one command.

void FlashSession::ContinueProcessing() {
  LineResult result;
  do {
    result = ProcessLine();
  } while (result == LineResult::Next);
  if (result == LineResult::EndOfFile) EndOfProcessing();
}

FlashSession::LineResult FlashSession::ProcessLine() {
  Operation& s = *op_;
  s.askedPeriodMs = kDefaultResponseTimeoutMs;
  s.longPeriodAsked = false;

  if (s.resendLine && s.repeatStartCommand) {
    s.resendLine = false;
    SendGoOnCommand(BytesOf(s.policy.radio->startCommand));
    return LineResult::Wait;
  }
  if (s.resendLine && s.awaiting == Awaiting::VersionReply) {
    // No line has been read yet: the question still open is the radio's version.
    s.resendLine = false;
    SendVersionQuery();
    return LineResult::Wait;
  }
  std::string line;
  const bool repeat = s.resendLine;
  if (repeat) {
    line = s.savedLine;
    s.resendLine = false;
    if (s.resendByTimer) {
      // After a silence the sending that went unanswered may still be
      // answered, late: the next one is another command to the judge, so
      // that such an answer can never be taken for it.
      s.lineKey = ++s.lastKey;
      s.restoreKey = 0;
    }
  } else {
    if (!s.file.ReadLine(line)) {
      EndOfFileChecks();
      Log(" End Of Code Processing, Please Standby!\r\n");
      return LineResult::EndOfFile;
    }
    ++s.lineNumber;
    if (IsDataLine(line)) ++s.dataLinesRead;
    s.checksumRetries = 0;
    s.timeoutRetries = 0;
    s.lineKey = ++s.lastKey;
    s.restoreKey = 0;
  }
  s.savedLine = line;

  const LineStep step = s.commands.Make(line, repeat);
  if (step.kind == LineStep::Kind::Record) s.lineRecord = {s.lineNumber, step.address, step.length};
  if (step.counted && !repeat) {
    ++s.linesProcessed;
    Progress();
  }
  if (step.checksumError) trace_.FileChecksumError((*step.checksumError)[0], (*step.checksumError)[1], line);
  if (step.damaged) {
    s.failed = true;
    FileFailed(DamagedLineText());
  }
  if (!step.log.empty()) Log(step.log, step.damaged ? LogLevel::Error : LogLevel::Info);
  if (step.endsFile) s.file.Close();
  if (step.kind == LineStep::Kind::Skip) {
    // A line that means nothing is passed over. Only the replay of the empty
    // saved line (a repeat asked for before any line was read) waits: the
    // radio has not been identified yet, so the file's first record must
    // not follow.
    return repeat && line.empty() ? LineResult::Wait : LineResult::Next;
  }
  return Execute(step);
}

FlashSession::LineResult FlashSession::Execute(const LineStep& step) {
  Operation& s = *op_;
  s.askedPeriodMs = step.periodMs;
  s.longPeriodAsked = step.longPeriod;
  if (s.request.mode == Mode::Program && (step.kind == LineStep::Kind::Erase || step.kind == LineStep::Kind::Record))
    s.flashTouched = true;
  if (step.kind == LineStep::Kind::Erase && s.request.mode != Mode::Verify) s.erased = true;
  switch (step.kind) {
    case LineStep::Kind::Record:
    case LineStep::Kind::Segment:
      s.segmentAwaited = step.segment;
      s.restoringSegment = step.restore;
      if (step.restore && s.restoreKey == 0) s.restoreKey = ++s.lastKey;
      SendEchoCommand(step.command, step.restore ? s.restoreKey : s.lineKey, step.expected);
      return LineResult::Wait;
    case LineStep::Kind::Erase:
    case LineStep::Kind::Go:
      SendGoOnCommand(step.command);
      return LineResult::Wait;
    case LineStep::Kind::Raw:
      SendCommand(step.command);
      SendCommand("\r");
      return LineResult::Next;
    case LineStep::Kind::Unlock:
      SendCommand(step.command);
      return LineResult::Next;
    case LineStep::Kind::Skip:
      break;
  }
  return LineResult::Next;
}

void FlashSession::EndOfFileChecks() {
  Operation& s = *op_;
  // A file that stops reading half-way, or that changed since it was
  // counted, was not all sent: never a success.
  if (const int error = s.file.ReadError()) {
    s.failed = true;
    Log(Format(" Unable to read the update file: %s\r\n", std::strerror(error)), LogLevel::Error);
    FileFailed(Format("The file could not be read to its end: %s.", std::strerror(error)));
  } else if (s.dataLinesRead != s.linesToSend) {
    s.failed = true;
    const std::string changed =
        Format("The update file changed while it was being sent: %d of its %d data lines were read", s.dataLinesRead,
               s.linesToSend);
    Log(" " + changed + "\r\n", LogLevel::Error);
    FileFailed(changed + ".");
  }
}

// The damaged line just read, in the words the file's survey found for it.
std::string FlashSession::DamagedLineText() const {
  const Operation& s = *op_;
  const auto problem =
      std::find_if(s.problems.begin(), s.problems.end(), [&](const RufProblem& p) { return p.line == s.lineNumber; });
  const std::string what = problem != s.problems.end() ? problem->text
                                                       : Format("line %d cannot be sent as it is", s.lineNumber);
  const std::string more = s.problemCount > 1 ? Format("; it has %d problems in all", s.problemCount) : "";
  return "The file is damaged: " + what + more + ".";
}

// The first fault is the one to name: the rest may follow from it.
void FlashSession::FileFailed(std::string sentence) {
  if (op_->fileFault.empty()) op_->fileFault = std::move(sentence);
}

std::int64_t FlashSession::AnswerDeadline() const {
  const Operation& s = *op_;
  return loop_.SteadyMs() + s.policy.LateAnswerMs(s.askedPeriodMs, s.longPeriodAsked);
}

void FlashSession::SendEchoCommand(std::span<const std::uint8_t> command, CommandKey key, std::uint8_t expected) {
  Operation& s = *op_;
  if (s.policy.judged) {
    if (const auto until = s.judge.HoldUntil(key, expected, loop_.SteadyMs())) {
      // An answer owed to the command before may still come, or a copy of
      // an echo of the last moments, and either could look like this
      // command's own: it waits until they cannot come any more.
      trace_.Event(kParserLabel, " Record held until the answers owed to the command before have come ");
      if (s.resendByTimer) {
        // A resend after a silence: the response timer runs on, and its next
        // expiry tries the line again, as it would after another silence.
        // Meanwhile the late answer of the unanswered sending is still its
        // own: it may yet confirm it.
        s.resendLine = true;
        return;
      }
      s.awaiting = Awaiting::Nothing;
      s.held = HeldCommand{{command.begin(), command.end()}, key, expected};
      StopResponseTimer();  // nothing is awaited until it goes
      holdTimer_->Start(std::chrono::milliseconds(std::max<std::int64_t>(0, *until - loop_.SteadyMs())));
      return;
    }
    s.judge.Sent(key, expected, loop_.SteadyMs(), AnswerDeadline());
  }
  s.awaiting = Awaiting::RecordEcho;
  s.awaitedKey = key;
  SendCommand(command);
}

// A command answered by a go-on reply (the start command, an erase, a go)
// goes once no copy of the go-on reply before it can come: its own answer is
// then never taken for a copy, nor a copy for its answer.
void FlashSession::SendGoOnCommand(std::span<const std::uint8_t> command) {
  Operation& s = *op_;
  if (s.policy.judged) {
    if (const auto until = s.judge.GoOnHoldUntil(loop_.SteadyMs())) {
      trace_.Event(kParserLabel, " Command held until no copy of the last answer can come ");
      s.awaiting = Awaiting::Nothing;
      s.held = HeldCommand{{command.begin(), command.end()}, 0, 0, true};
      StopResponseTimer();  // nothing is awaited until it goes
      holdTimer_->Start(std::chrono::milliseconds(std::max<std::int64_t>(0, *until - loop_.SteadyMs())));
      return;
    }
  }
  s.awaiting = Awaiting::GoOn;
  SendCommand(command);
}

void FlashSession::SendHeldCommand() {
  if (!running_ || !op_->held) return;
  Operation& s = *op_;
  const std::int64_t now = loop_.SteadyMs();
  const HeldCommand& waiting = *s.held;
  if (waiting.goOn ? s.judge.GoOnHoldUntil(now) : s.judge.HoldUntil(waiting.key, waiting.expected, now))
    return;  // still waiting
  holdTimer_->Stop();
  const HeldCommand held = std::move(*s.held);
  s.held.reset();
  if (held.goOn)
    SendGoOnCommand(held.bytes);
  else
    SendEchoCommand(held.bytes, held.key, held.expected);
}

// ---------------------------------------------------------------------------
// The radio's replies.

void FlashSession::ParseReply(std::span<const std::uint8_t> reply) {
  if (op_) op_->repeatStartCommand = false;
  // Whatever the interface, an answer means the radio is there.
  versionReplyTimer_->Stop();
  if (!running_ || IsChoosingSlot()) {
    // A late reply of a stopped operation must not send anything more, nor
    // may a reply while the user still chooses the slot.
    trace_.Received(reply);
    return;
  }
  Operation& s = *op_;
  if (!s.policy.judged) {
    s.phase = Phase::Sending;  // whatever the radio said
    ContinueProcessing();
    return;
  }
  trace_.Received(reply);

  const ReplyKind kind = ClassifyReply(reply);
  // A copy of a go-on reply must not answer the command after the one it
  // answered: an erase the radio is still busy with, say.
  if (IsGoOn(kind) && s.judge.IsGoOnCopy(ReplyText(reply), loop_.SteadyMs())) {
    trace_.Event(kParserLabel, " Repeated answer, ignored ");
    return;
  }
  const ReplyRule rule = RuleFor(s.awaiting, kind);
  switch (rule.action) {
    case ReplyAction::GoOn:
      s.awaiting = Awaiting::Nothing;
      s.phase = Phase::Sending;
      ContinueProcessing();
      break;
    case ReplyAction::JudgeEcho:
      HandleChecksumReply(ReadReplyChecksum(ReplyText(reply)), rule.echoAwaited);
      break;
    case ReplyAction::Refused:
      // The radio took the record for no record: its resend, on the
      // response timer, need not wait for an echo that will not come.
      if (rule.echoAwaited) s.judge.Refused(loop_.SteadyMs());
      break;
    case ReplyAction::Identify:
      s.awaiting = Awaiting::Nothing;
      ++s.versionAnswers;
      s.radioAnswered = true;
      s.lastVersionReply = ReplyText(reply);
      s.lastVersionReplyAt = loop_.SteadyMs();
      HandleVersionReply(reply);
      break;
    case ReplyAction::VersionWhileSending:
      HandleVersionReplyWhileSending(reply);
      break;
    case ReplyAction::LeftToTimer:
      TraceLeftToTimer();
      break;
    case ReplyAction::Nothing:
      break;
    case ReplyAction::NotUnderstood:
      trace_.Event(kParserLabel, " I didn't understand the response ");
      break;
  }
}

void FlashSession::TraceLeftToTimer() {
  trace_.Event(kParserLabel, " Reply does not answer the command sent, left to the timer ");
}

void FlashSession::HandleChecksumReply(std::optional<std::uint8_t> reported, bool echoAwaited) {
  Operation& s = *op_;
  const bool copiesSeen = s.judge.CopiesSeen();
  const EchoVerdict verdict =
      s.judge.Judge(reported, echoAwaited ? std::optional(s.awaitedKey) : std::nullopt, loop_.SteadyMs());
  if (!copiesSeen && s.judge.CopiesSeen())
    trace_.Event(kParserLabel,
                 " The link repeats answers: from here on each record waits for a copy of an equal echo ");
  switch (verdict) {
    case EchoVerdict::Repeat:
      trace_.Event(kParserLabel, " Repeated answer, ignored ");
      if (const auto until = s.judge.SuspicionEndsAt(); until && !suspicionTimer_->IsActive())
        suspicionTimer_->Start(std::chrono::milliseconds(std::max<std::int64_t>(0, *until - loop_.SteadyMs())));
      return;
    case EchoVerdict::FirstRepeat:
      return;
    case EchoVerdict::Late:
      trace_.Event(kParserLabel, " Late answer to the record before, ignored ");
      // It may have been the last answer a held record waited for.
      SendHeldCommand();
      return;
    case EchoVerdict::Unexpected:
      if (!echoAwaited && !s.held) return TraceLeftToTimer();
      trace_.Event(kParserLabel, " Answer to no record sent, ignored ");
      return;
    case EchoVerdict::Confirmed:
      ConfirmRecord();
      ContinueProcessing();
      return;
    case EchoVerdict::Mismatch:
      break;
  }
  RecordMismatch(false);
}

void FlashSession::OnSuspicionTimer() {
  suspicionTimer_->Stop();
  if (!running_ || op_->awaiting != Awaiting::RecordEcho) return;
  if (!op_->judge.ResolveSuspicion(loop_.SteadyMs())) return;
  trace_.Event(kParserLabel, " The answer left alone was the record's own: a mismatch ");
  RecordMismatch(true);
}

void FlashSession::RecordMismatch(bool afterPossibleCopy) {
  Operation& s = *op_;
  if (++s.checksumRetries <= kMaxChecksumRetries) {
    s.resendLine = true;
    s.awaiting = Awaiting::Nothing;
    if (afterPossibleCopy) s.commands.RadioMayHaveRestarted();
    ContinueProcessing();
    return;
  }
  s.resendLine = false;
  s.checksumRetries = 0;
  ++s.checksumErrors;
  s.failed = true;
  // The line is given up: where its bytes should have gone is said.
  if (s.lineRecord.line == s.lineNumber && s.lineRecord.length != 0) {
    s.failedRecords.push_back(s.lineRecord);
    events_.OnRecordFailed(s.id, s.lineRecord);
  }
  s.restoringSegment = false;
  s.awaiting = Awaiting::Nothing;
  StopResponseTimer();
  ContinueProcessing();
}

// The command's own echo came: a segment command puts the radio where the
// file's records go; a segment sent ahead of a record lets the record go.
void FlashSession::ConfirmRecord() {
  Operation& s = *op_;
  s.awaiting = Awaiting::Nothing;
  if (s.segmentAwaited) s.commands.SegmentConfirmed(*s.segmentAwaited);
  s.segmentAwaited.reset();
  // A resend that waited for this answer is not needed; the record that
  // waited for its segment goes next, once no copy of this echo can be
  // taken for its own.
  s.resendLine = s.restoringSegment;
  if (s.restoringSegment) s.judge.Settle(loop_.SteadyMs());
  s.restoringSegment = false;
}

void FlashSession::HandleVersionReply(std::span<const std::uint8_t> reply) {
  Operation& s = *op_;
  versionReplyTimer_->Stop();
  // Only a reply that reads as one is handed here.
  const VersionReply fields = ReadVersionReply(ReplyText(reply)).value_or(VersionReply{});
  if (fields.dspVersion) s.dspVersion = static_cast<std::uint32_t>(*fields.dspVersion);
  s.versionText = Format("DSP VERSION %1.3f", s.dspVersion / 1000.0);
  if (fields.model) s.radioModel = static_cast<std::int32_t>(*fields.model);

  const RadioModel* row = &TalvoModel();
  if (s.radioModel != 0 && fields.hasModelField) row = FindRadioModel(s.radioModel);
  if (s.request.mode == Mode::Identify) {
    // The model as its row names it, with the number the row is for.
    const bool extended = row && AbilitiesOf(*row, fields.extendedMemoryMark).storedPrograms > 0;
    events_.OnIdentified(
        {s.id, row ? row->number : s.radioModel, row ? row->statusText : "", s.dspVersion, s.versionText, extended});
    StopResponseTimer();
    trace_.Close();
    Finish(Outcome::Identified, EndCause::Identified);
    return;
  }
  if (row == nullptr) {
    events_.OnIdentified({s.id, s.radioModel, {}, s.dspVersion, s.versionText, fields.extendedMemoryMark});
    Log(Format(" Unknown radio model %d (%s): this program cannot update it", s.radioModel, s.versionText.c_str()),
        LogLevel::Error);
    Log("\r\n");
    // Nothing can follow: no start command exists for this radio.
    StopResponseTimer();
    Finish(Outcome::ModelUnknown, EndCause::UnknownModel);
    return;
  }
  s.radio = row;
  s.policy.radio = AbilitiesOf(*row, fields.extendedMemoryMark);
  if (s.policy.radio->storedPrograms > 0) {
    // The radio has answered; while the user chooses nothing is awaited from
    // it, so its silence meanwhile is no communication failure. Until the
    // slot is known no reply may start the file: its erase command would
    // name no slot and wipe the radio's main program.
    StopResponseTimer();
    s.phase = Phase::ChoosingSlot;
    events_.OnSlotQuestion(s.id);
    return;  // the answer goes on in ChooseSlot or CancelSlot
  }
  CheckModelAndStart();
}

void FlashSession::CheckModelAndStart() {
  Operation& s = *op_;
  const RadioModel& row = *s.radio;
  events_.OnIdentified(
      {s.id, s.radioModel, row.statusText, s.dspVersion, s.versionText, s.policy.radio->storedPrograms > 0});
  if (s.fileModel != row.number) {
    StopResponseTimer();
    Message(ModelMismatchText(row, s.fileModel, s.request.filePath));
    Finish(Outcome::ModelRefused, EndCause::OtherModel);
    return;
  }
  // A stored program has no segments: the file's extended addresses are not
  // sent, so data of two segments must not share a 16-bit address.
  if (s.slot && s.slotOverlap) {
    StopResponseTimer();
    const std::string refusal = "The selected file cannot be stored as a radio personality: " + s.slotOverlap->text +
                                ". Nothing was written to the radio.";
    Log(" " + refusal + "\r\n", LogLevel::Error);
    Message(refusal);
    Finish(Outcome::FileRefused, EndCause::FileRefused, refusal);
    return;
  }
  s.phase = Phase::Starting;
  s.repeatStartCommand = s.policy.radio->repeatsStartCommand;
  SendGoOnCommand(BytesOf(s.policy.radio->startCommand));
}

void FlashSession::HandleVersionReplyWhileSending(std::span<const std::uint8_t> reply) {
  Operation& s = *op_;
  const std::int64_t now = loop_.SteadyMs();
  // A version query that was asked twice is answered twice, and a link may
  // deliver one answer twice: neither is news.
  if (s.versionAnswers < s.versionQueries && now < s.versionQueryDeadline) {
    ++s.versionAnswers;
    trace_.Event(kParserLabel, " Late answer to the version query, ignored ");
    return;
  }
  if (ReplyText(reply) == s.lastVersionReply && now - s.lastVersionReplyAt <= s.policy.copyWindowMs) {
    trace_.Event(kParserLabel, " Repeated answer, ignored ");
    return;
  }
  s.lastVersionReply = ReplyText(reply);
  s.lastVersionReplyAt = now;
  // Before the radio takes the file, the identification stands.
  if (s.phase != Phase::Sending) return TraceLeftToTimer();
  RadioRestarted();
}

// A radio that restarts greets with its version: whatever it had been told
// (its segment, its erase, its unlock) may be gone, and the records it takes
// now could land anywhere.
void FlashSession::RadioRestarted() {
  const std::string reason = Format(
      "The radio restarted (it sent its version reply while it was being %s): what it had been sent may be undone",
      op_->request.mode == Mode::Verify ? "verified" : "updated");
  Log(" " + reason + ".\r\n", LogLevel::Error);
  trace_.Event("Radio Restarted", reason);
  StopAllTimers();
  EndInCommFailure(EndCause::RadioRestarted, reason);
}

void FlashSession::SendVersionQuery() {
  Operation& s = *op_;
  ++s.versionQueries;
  s.awaiting = Awaiting::VersionReply;
  SendCommand("?V\r");
  s.versionQueryDeadline = AnswerDeadline();
}

// ---------------------------------------------------------------------------
// Silence of the radio, and a link that is gone.

void FlashSession::OnResponseTimer() {
  StopResponseTimer();
  if (!running_) return;
  Operation& s = *op_;
  if (s.policy.checking == ErrorChecking::Ignored) {
    ContinueProcessing();  // the unanswered command is passed over
  } else if (s.timeoutRetries > kMaxTimeoutRetries) {
    EndInCommFailure(s.phase == Phase::Identifying && !s.radioAnswered ? EndCause::NoVersionReply
                                                                       : EndCause::RadioSilent);
  } else {
    ++s.timeoutRetries;
    events_.OnSilence(s.id, s.timeoutRetries + 1, kPeriodsUntilSilenceFails);
    s.resendLine = true;
    // Silence may be a radio that restarted: it holds no segment any more.
    s.commands.RadioMayHaveRestarted();
    // A repeat before the first line (the start command unanswered) sends
    // nothing and so arms nothing: keep counting expiries, or the retry
    // limit never comes and the operation waits for ever.
    ArmResponseTimer();
    s.resendByTimer = true;
    ContinueProcessing();
    if (op_) op_->resendByTimer = false;
  }
}

void FlashSession::OnVersionReplyTimer() {
  versionReplyTimer_->Stop();
  if (!running_) return;
  // The user is told that communication failed: nothing more is tried.
  StopResponseTimer();
  EndInCommFailure(EndCause::NoVersionReply);
  link_->DiscardInput();
}

void FlashSession::OnLinkError(std::error_code why) {
  if (!running_) return;
  Log(Format(" Receiving from the radio failed: %s\r\n", why.message().c_str()), LogLevel::Warning);
  Message("Windows Socket Error occurred");
}

// Before the radio has ever answered, a network that says nothing listens
// there is a wrong address or port, or a radio that is off: waiting out the
// version query's period would tell nothing more. Once it has answered, or
// while a programmed radio starts its new program, it is silence, which the
// timers judge as ever.
void FlashSession::OnNothingListens(std::error_code why, std::string_view where) {
  if (!running_) return;
  const Operation& s = *op_;
  if (s.phase != Phase::Identifying || s.radioAnswered || s.followsProgram) return;
  const std::string reason =
      Format("nothing listens at %.*s (%s)", static_cast<int>(where.size()), where.data(), why.message().c_str());
  Log(" The radio cannot be reached: " + reason + "\r\n", LogLevel::Error);
  StopAllTimers();
  EndInCommFailure(EndCause::NoVersionReply, reason);
  link_->DiscardInput();
}

void FlashSession::OnLinkLost(std::error_code why) {
  if (!running_) return;
  // An adapter pulled out, or the other end of the line closed: every retry
  // would go nowhere, so the operation ends now and says why.
  const std::string reason = Format("The connection to the radio closed: %s", why.message().c_str());
  Log(" " + reason + "\r\n", LogLevel::Error);
  trace_.Event("Link Lost", reason);
  StopAllTimers();
  EndInCommFailure(EndCause::LinkLost, why.message());
}

// ---------------------------------------------------------------------------
// Commands, the response timer and the events.

void FlashSession::SendCommand(std::string_view command) { SendCommand(BytesOf(command)); }

void FlashSession::SendCommand(std::span<const std::uint8_t> command) {
  trace_.Sent(command);
  // Armed before the bytes leave, so the period counts from just before the write.
  ArmResponseTimer();
  link_->Send(command);
}

void FlashSession::ArmResponseTimer() {
  const Operation& s = *op_;
  responseTimer_->Start(std::chrono::milliseconds(s.policy.ResponsePeriodMs(s.askedPeriodMs, s.longPeriodAsked)));
}

void FlashSession::Log(std::string_view text, LogLevel level) {
  if (op_) events_.OnLog({op_->id, level, text});
}

void FlashSession::Message(std::string_view text) {
  if (op_) events_.OnMessage(op_->id, text);
}

void FlashSession::Progress() { events_.OnProgress({op_->id, op_->linesProcessed, op_->totalLines}); }
