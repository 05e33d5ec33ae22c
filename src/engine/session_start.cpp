// The start of an operation: the file judged and counted, the link opened,
// the traffic log begun and the version query sent.

#include <cstring>

#include "base/text.h"
#include "engine/flash_session.h"

bool FlashSession::StartOperation(const FlashRequest& request) {
  // The new operation takes over from one that is still running.
  if (running_) {
    versionReplyTimer_->Stop();
    KillResponseTimer();
    holdTimer_->Stop();
    Finish(Outcome::Aborted);
  }
  if (op_) op_->file.Close();
  op_ = std::make_unique<Operation>();
  Operation& s = *op_;
  s.request = request;

  observer_.OnLogCleared();
  if (request.errorChecking.Ignored())
    AppendLog("\r\n *** Detected Command Line Switch to Ignore Radio Responses and Errors *** \r\n");

  s.fileModel = ModelFromFileName(request.filePath);
  AppendLog("\r\n Flash Rom Update File - " + EscapeControlCharacters(request.filePath) + "\r\n\r\n");
  if (request.mode == Mode::Verify)
    AppendLog(" Please be patient while your radio is being verified.");
  else if (request.mode == Mode::Program)
    AppendLog(" Please be patient while your radio is being updated.");
  AppendLog("\r\n\r\n");

  if (!s.file.Open(request.filePath)) {
    observer_.OnMessage("Unable to open file");
    return false;
  }
  // The counting pass judges the whole file before anything is sent: a
  // damaged record must never be programmed, and a file the radio cannot
  // take, or that holds nothing or only part of an image, proves nothing in
  // any mode.
  const RufSurvey survey = SurveyRufFile(s.file);
  s.totalLines = survey.dataLines;
  s.linesToSend = survey.linesToSend;
  s.slotOverlap = survey.slotOverlap;
  AppendLog(Format(" %d total data lines in file.", s.totalLines));
  AppendLog("\r\n");
  // The file is refused before any link is opened: the log and a message say why.
  std::string refusal;
  if (const int error = survey.readError)
    refusal = Format("The selected file cannot be read: %s.", std::strerror(error));
  else if (const auto problem = survey.Refusal(request.mode != Mode::Test))
    refusal = RefusalLead(problem->kind) + problem->text + ".";
  if (!refusal.empty()) {
    s.file.Close();
    refusal += " Nothing was sent to the radio.";
    AppendLog(" " + refusal + "\r\n");
    observer_.OnMessage(refusal);
    return false;
  }

  if (!s.file.Rewind()) {
    s.file.Close();
    observer_.OnMessage("Unable to open file");
    return false;
  }

  s.startTime = loop_.WallSeconds();
  link_ = request.link.kind == LinkKind::Serial ? &serialLink_ : &udpLink_;
  if (!link_->Open(request.link)) return false;

  traceFailureShown_ = false;
  if (const std::error_code error = trafficLog_.Open(trafficLogPath_)) {
    traceFailureShown_ = true;
    AppendLog(Format(" The traffic log %s cannot be created: %s\r\n", trafficLogPath_.c_str(), error.message().c_str()));
  } else {
    Trace("Log File Begin\n");
  }

  s.responseTimeoutMs = kDefaultResponseTimeoutMs;
  versionReplyTimer_->Start(std::chrono::milliseconds(kVersionReplyTimeoutMs));
  StartRunning();
  SendVersionQuery();
  return true;
}
