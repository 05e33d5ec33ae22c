// Every command to the radio, the traffic log and the response timer; and
// taking the link down at the end of an operation.

#include "base/text.h"
#include "engine/flash_session.h"
#include "radio/reply.h"

void FlashSession::SendCommand(std::string_view command) {
  SendCommand(std::span(reinterpret_cast<const std::uint8_t*>(command.data()), command.size()));
}

void FlashSession::SendCommand(std::span<const std::uint8_t> command) {
  LogSent(RenderHexLower(command));
  // Armed before the bytes leave, so the period counts from just before the write.
  ArmResponseTimer();
  link_->Send(command);
}

namespace {

std::string Timestamp(EventLoop& loop) {
  const UtcTime t = loop.UtcNow();
  return Format("%02u:%02u:%02u:%04u", t.hour, t.minute, t.second, t.millisecond);
}

}  // namespace

void FlashSession::Trace(std::string_view text) {
  const std::error_code error = trafficLog_.Write(text);
  if (!error || traceFailureShown_) return;
  traceFailureShown_ = true;
  AppendLog(Format(" The traffic log %s cannot be written: %s\r\n", trafficLogPath_.c_str(), error.message().c_str()));
}

void FlashSession::LogSent(std::string_view text) {
  if (!trafficLog_.IsOpen()) return;
  Trace(Timestamp(loop_) + " R< " + std::string(text) + "\n");
}

void FlashSession::LogReceived(std::string_view text) {
  if (!trafficLog_.IsOpen()) return;
  Trace(Timestamp(loop_) + " R> " + std::string(text) + "\n");
}

void FlashSession::LogEvent(std::string_view label, std::string_view text) {
  if (!trafficLog_.IsOpen()) return;
  Trace(Timestamp(loop_) + "[[" + std::string(label) + " " + std::string(text) + "]]\n");
}

void FlashSession::ArmResponseTimer() {
  Operation& s = *op_;
  // Checked answers are due within the radio's usual time, unless the command
  // itself needs longer: a second erase queued behind a slow first one would
  // wipe the data that follows it.
  if (s.request.errorChecking.Full() && !s.longPeriodAsked) s.responseTimeoutMs = kCheckedResponseTimeoutMs;
  responseTimer_->Start(std::chrono::milliseconds(s.responseTimeoutMs));
}

void FlashSession::KillResponseTimer() { responseTimer_->Stop(); }

void FlashSession::CloseConnection() {
  trafficLog_.Close();
  KillResponseTimer();
  AppendLog(" Close Communications Port\r\n");
  op_->file.Close();
  AppendLog(" Close File\r\n");
  // The serial port stays open, so that what the radio sends afterwards is
  // still heard; the datagram socket closes.
  link_->EndOperation();
}
