// The radio's replies: what each one lets the operation do, the version
// reply that identifies the radio, and the checksum echoes of records.

#include <algorithm>

#include "base/text.h"
#include "engine/flash_session.h"
#include "radio/radio_models.h"
#include "radio/reply.h"

void FlashSession::ParseReply(std::span<const std::uint8_t> reply) {
  if (op_) op_->repeatStartCommand = false;
  // Whatever the interface, an answer means the radio is there.
  versionReplyTimer_->Stop();
  if (!running_ || op_->choosingSlot) {
    // A late reply of a stopped operation must not send anything more, nor
    // may a reply while the user still chooses the slot.
    LogReceived(RenderHexUpper(reply) + "\r");
    return;
  }
  Operation& s = *op_;
  if (!RepliesJudged()) {
    ContinueProcessing();
    return;
  }
  LogReceived(RenderHexUpper(reply) + "\r");

  switch (ClassifyReply(reply)) {
    case ReplyKind::Ready:
    case ReplyKind::Accepted:
    case ReplyKind::Dsp:
      // Only the start command, E and G are answered this way: a record is
      // never taken as written on such a reply.
      if (s.awaiting != Awaiting::GoOn) return LeaveToTimer();
      s.awaiting = Awaiting::Nothing;
      s.started = true;
      ContinueProcessing();
      break;
    case ReplyKind::Checksum:
      HandleChecksumReply(ReadReplyChecksum(ReplyText(reply)));
      break;
    case ReplyKind::Refused:
      // The radio took the record for no record: its resend, on the
      // response timer, need not wait for an echo that will not come.
      if (s.awaiting == Awaiting::RecordEcho) s.judge.Refused(loop_.SteadyMs());
      break;
    case ReplyKind::LeftToTimer:
      break;
    case ReplyKind::Version:
      if (s.awaiting != Awaiting::VersionReply) return HandleVersionReplyWhileSending(reply);
      s.awaiting = Awaiting::Nothing;
      ++s.versionAnswers;
      s.lastVersionReply = ReplyText(reply);
      s.lastVersionReplyAt = loop_.SteadyMs();
      HandleVersionReply(reply);
      break;
    case ReplyKind::Unknown:
      LogEvent("serial response parser", " I didn't understand the response ");
      break;
  }
}

void FlashSession::LeaveToTimer() {
  LogEvent("serial response parser", " Reply does not answer the command sent, left to the timer ");
}

void FlashSession::HandleChecksumReply(std::optional<std::uint8_t> reported) {
  Operation& s = *op_;
  const bool awaited = s.awaiting == Awaiting::RecordEcho;
  const EchoVerdict verdict =
      s.judge.Judge(reported, awaited ? std::optional(s.awaitedKey) : std::nullopt, loop_.SteadyMs());
  switch (verdict) {
    case EchoVerdict::Repeat:
      LogEvent("serial response parser", " Repeated answer, ignored ");
      return;
    case EchoVerdict::Late:
      LogEvent("serial response parser", " Late answer to the record before, ignored ");
      // It may have been the last answer a held record waited for.
      SendHeldCommand();
      return;
    case EchoVerdict::Unexpected:
      if (!awaited && !s.held) return LeaveToTimer();
      LogEvent("serial response parser", " Answer to no record sent, ignored ");
      return;
    case EchoVerdict::Confirmed:
      ConfirmRecord();
      ContinueProcessing();
      return;
    case EchoVerdict::Mismatch:
      break;
  }
  if (++s.checksumRetries <= kMaxChecksumRetries) {
    s.resendLine = true;
    s.awaiting = Awaiting::Nothing;
    ContinueProcessing();
    return;
  }
  s.resendLine = false;
  s.checksumRetries = 0;
  ++s.checksumErrors;
  s.failureFlag = 1;
  s.restoringSegment = false;
  s.awaiting = Awaiting::Nothing;
  KillResponseTimer();
  ContinueProcessing();
}

// The command's own echo came: a segment command puts the radio where the
// file's records go; a segment sent ahead of a record lets the record go.
void FlashSession::ConfirmRecord() {
  Operation& s = *op_;
  s.awaiting = Awaiting::Nothing;
  if (s.segmentAwaited) s.radioSegment = s.segmentAwaited;
  s.segmentAwaited.reset();
  // A resend that waited for this answer is not needed; the record that
  // waited for its segment goes next.
  s.resendLine = s.restoringSegment;
  if (s.restoringSegment) s.judge.Settle(loop_.SteadyMs());
  s.restoringSegment = false;
}

void FlashSession::HandleVersionReplyWhileSending(std::span<const std::uint8_t> reply) {
  Operation& s = *op_;
  const std::int64_t now = loop_.SteadyMs();
  // A version query that was asked twice is answered twice, and a link may
  // deliver one answer twice: neither is news.
  if (s.versionAnswers < s.versionQueries && now < s.versionQueryDeadline) {
    ++s.versionAnswers;
    LogEvent("serial response parser", " Late answer to the version query, ignored ");
    return;
  }
  if (ReplyText(reply) == s.lastVersionReply && now - s.lastVersionReplyAt <= EchoJudge::kRepeatWindowMs) {
    LogEvent("serial response parser", " Repeated answer, ignored ");
    return;
  }
  s.lastVersionReply = ReplyText(reply);
  s.lastVersionReplyAt = now;
  // Before the radio takes the file, the identification stands.
  if (!s.started) return LeaveToTimer();
  RadioRestarted();
}

// A radio that restarts greets with its version: whatever it had been told
// (its segment, its erase, its unlock) may be gone, and the records it takes
// now could land anywhere.
void FlashSession::RadioRestarted() {
  const std::string reason = Format(
      "The radio restarted (it sent its version reply while it was being %s): what it had been sent may be undone",
      op_->request.mode == Mode::Verify ? "verified" : "updated");
  AppendLog(" " + reason + ".\r\n");
  LogEvent("Radio Restarted", reason);
  versionReplyTimer_->Stop();
  KillResponseTimer();
  holdTimer_->Stop();
  ShowCommFailure();
}

void FlashSession::SendVersionQuery() {
  Operation& s = *op_;
  ++s.versionQueries;
  s.awaiting = Awaiting::VersionReply;
  SendCommand("?V\r");
  s.versionQueryDeadline = AnswerDeadline();
}

void FlashSession::HandleVersionReply(std::span<const std::uint8_t> reply) {
  Operation& s = *op_;
  versionReplyTimer_->Stop();
  const VersionReply fields = ReadVersionReply(ReplyText(reply));
  if (fields.dspVersion) s.dspVersion = static_cast<std::uint32_t>(*fields.dspVersion);
  s.versionText = Format("DSP VERSION %1.3f", s.dspVersion / 1000.0);
  if (fields.model) s.radioModel = static_cast<std::int32_t>(*fields.model);

  const RadioModel* row = &TalvoModel();
  if (s.radioModel != 0 && fields.hasModelField) row = FindRadioModel(s.radioModel);
  if (row == nullptr) {
    ShowStatus(2, s.versionText);
    AppendLog(Format(" Unknown radio model %d (%s): this program cannot update it", s.radioModel,
                     s.versionText.c_str()));
    AppendLog("\r\n");
    // Nothing can follow: no start command exists for this radio.
    KillResponseTimer();
    Finish(Outcome::ModelUnknown);
    return;
  }
  s.radio = row;
  if (row->number == kMerrowModel && fields.extendedMemoryMark) {
    // The radio has answered; while the user chooses nothing is awaited from
    // it, so its silence meanwhile is no communication failure. Until the
    // slot is known no reply may start the file: its erase command would
    // name no slot and wipe the radio's main program.
    KillResponseTimer();
    s.choosingSlot = true;
    observer_.OnSlotChoiceNeeded();
    return;  // the answer goes on in ChooseSlot or CancelSlot
  }
  CheckModelAndStart();
}

void FlashSession::CheckModelAndStart() {
  Operation& s = *op_;
  const RadioModel& row = *s.radio;
  ShowStatus(1, row.statusText);
  if (s.fileModel != row.number) {
    KillResponseTimer();
    observer_.OnMessage(row.mismatchMessage);
    Finish(Outcome::ModelRefused);
    return;
  }
  // A stored program has no segments: the file's extended addresses are not
  // sent, so data of two segments must not share a 16-bit address.
  if (s.slot && s.slotOverlap) {
    KillResponseTimer();
    const std::string refusal = "The selected file cannot be stored as a radio personality: " +
                                s.slotOverlap->text + ". Nothing was written to the radio.";
    AppendLog(" " + refusal + "\r\n");
    observer_.OnMessage(refusal);
    Finish(Outcome::FileRefused);
    return;
  }
  if (row.number == kModel750) s.repeatStartCommand = true;
  s.awaiting = Awaiting::GoOn;
  SendCommand(std::string_view(row.startCommand));
}
