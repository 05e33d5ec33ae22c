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
  if (s.request.mode == Mode::Test || s.request.errorChecking.Ignored()) {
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
      // The radio works in order: every earlier echo has come or is lost.
      s.lateEchoesExpected = 0;
      ContinueProcessing();
      break;
    case ReplyKind::Checksum:
      if (s.awaiting != Awaiting::RecordEcho) return LeaveToTimer();
      HandleChecksumReply(ReadReplyChecksum(ReplyText(reply)));
      break;
    case ReplyKind::Refused:  // the response timer leads to a resend
    case ReplyKind::LeftToTimer:
      break;
    case ReplyKind::Version:
      // Once the radio is identified a second version reply changes nothing:
      // the slot and the model are settled.
      if (s.awaiting != Awaiting::VersionReply) return LeaveToTimer();
      s.awaiting = Awaiting::Nothing;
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
  if (reported) s.receivedChecksum = *reported;
  const bool matches = reported && *reported == s.expectedChecksum;
  // After a resend the record before may still have echoes on their way. One
  // that cannot be told from this record's own is taken as the late one: a
  // record is never confirmed by an answer that may not be its own, and the
  // worst that follows is one more sending of it.
  if (s.lateEchoesExpected > 0 && (!matches || *reported == s.lateEchoChecksum)) {
    --s.lateEchoesExpected;
    LogEvent("serial response parser", " Late answer to the record before, ignored ");
    return;
  }
  s.lateEchoesExpected = 0;  // in order: the late ones that did not come are lost
  ++s.recordAnswers;
  // A reply without digits confirms nothing, whatever an earlier one said.
  if (matches) {
    ConfirmRecord();
    ContinueProcessing();
  } else if (++s.checksumRetries <= kMaxChecksumRetries) {
    s.resendLine = true;
    ContinueProcessing();
  } else {
    s.resendLine = false;
    s.checksumRetries = 0;
    ++s.checksumErrors;
    s.failureFlag = 1;
    KillResponseTimer();
    ConfirmRecord();
    ContinueProcessing();
  }
}

// The record is done with; the answers still owed to its sendings may yet
// arrive while the next record waits for its own.
void FlashSession::ConfirmRecord() {
  Operation& s = *op_;
  s.awaiting = Awaiting::Nothing;
  s.lateEchoesExpected = std::max(0, s.recordSendings - s.recordAnswers);
  s.lateEchoChecksum = s.expectedChecksum;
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
