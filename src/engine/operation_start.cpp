// Mode commands and the start of an operation: file choice, model number,
// data-line count, link opening and the version query.

#include <cstring>
#include <string>

#include "engine/main_window.h"
#include "ruf/ruf_line.h"
#include "base/text.h"
#include "platform/window_message.h"

namespace {

constexpr const char* kModePaneText[] = {"Program Flash", "Verify Flash", "TESTING MODE"};

const char* ModePaneText(std::int32_t mode) {
  return mode == kModeProgram ? kModePaneText[0] : mode == kModeVerify ? kModePaneText[1] : kModePaneText[2];
}

void ResetErrorCounters(UpdateSession& s) {
  s.checksumRetries = 0;
  s.timeoutRetries = 0;
  s.checksumErrors = 0;
  s.failureFlag = 0;
}

}  // namespace

CMainWindow::CMainWindow(IHost& host, ISerialLink& serialPort, IUdpSocket& udpSocket)
    : serialNotifyMessage(RegisterWindowMessage(kSerialNotifyMessageName)),
      host_(host),
      serialPort_(serialPort),
      udpSocket_(udpSocket) {
  udpSocket_.SetSink(this);
}

CMainWindow::~CMainWindow() { udpSocket_.SetSink(nullptr); }

void CMainWindow::OnUpdateRadio() { StartOperation(kModeProgram); }

void CMainWindow::OnVerifyProgram() {
  if (StartOperation(kModeVerify)) host_.SetStatusPane(2, "");
}

void CMainWindow::OnTestMode() {
  if (StartOperation(kModeTest)) host_.SetStatusPane(2, "");
}

// Starts nothing; a running operation keeps its own mode.
void CMainWindow::OnQueryMode() {
  if (!operationRunning_) updateSession.mode = kModeQuery;
}

void CMainWindow::PrepareDisplay(std::int32_t mode) {
  host_.SetStatusPane(2, ModePaneText(mode));
  logText.clear();
  host_.SetLogViewText(logText);
  host_.ShowLogView();
}

// Returns whether the display was prepared for the new operation.
bool CMainWindow::StartOperation(std::int32_t mode) {
  UpdateSession& s = updateSession;
  // A running operation goes on untouched, in its own mode and with its own
  // log, until a file is chosen and the new operation takes over.
  const bool takingOver = operationRunning_;
  if (!takingOver) PrepareDisplay(mode);

  const std::optional<std::string> chosen = host_.ChooseFile(
      {"Select Firmware Update File",
       {{"Firmware Files(*.ruf)", "*.ruf"}, {"All Files(*.*)", "*.*"}},
       "*.ruf",
       "ruf"});
  if (!chosen) return !takingOver;
  const std::string& path = *chosen;
  if (takingOver) PrepareDisplay(mode);
  ResetErrorCounters(s);
  s.mode = mode;

  if (commSettings.ignoreErrors == 1)
    AppendLog("\r\n *** Detected Command Line Switch to Ignore Radio Responses and Errors *** \r\n");

  s.fileModel = ModelFromFileName(path);

  AppendLog("\r\n Flash Rom Update File - " + path + "\r\n\r\n");
  if (s.mode == kModeVerify)
    AppendLog(" Please be patient while your radio is being verified.");
  else if (s.mode == kModeProgram)
    AppendLog(" Please be patient while your radio is being updated.");
  AppendLog("\r\n\r\n");

  s.segmentSent.reset();
  s.repeatStartCommand = 0;
  s.savedLine.clear();
  s.recordSendings = s.recordAnswers = s.lateEchoesExpected = 0;
  // Nothing learnt from the radio of an earlier operation holds for this one.
  s.radioModel = 0;
  s.dspVersion = 0;
  versionText.clear();

  // The new operation takes over from one that is still running.
  if (operationRunning_) {
    host_.KillTimer(kVersionReplyTimerId);
    KillResponseTimer();
    StopRunning(OperationEnd::Aborted);
  }
  lastEnd_ = OperationEnd::NotStarted;
  socketErrorShown_ = false;

  s.file.Close();
  if (!s.file.Open(path)) {
    host_.MessageBox("Unable to open file");
    return true;
  }
  // The counting pass judges the whole file before anything is sent: a
  // damaged record must never be programmed, and a file the radio cannot
  // take, or that holds nothing or only part of an image, proves nothing in
  // any mode.
  const RufSurvey survey = SurveyRufFile(s.file);
  s.totalLines = survey.dataLines;
  s.linesToSend = survey.linesToSend;
  s.dataLinesRead = 0;
  s.slotOverlap = survey.slotOverlap;
  AppendLog(Format(" %d total data lines in file.", s.totalLines));
  AppendLog("\r\n");
  // The file is refused before any link is opened: the log and a message box say why.
  std::string refusal;
  if (const int error = survey.readError)
    refusal = Format("The selected file cannot be read: %s.", std::strerror(error));
  else if (const auto problem = survey.Refusal(s.mode == kModeProgram))
    refusal = RefusalLead(problem->kind) + problem->text + ".";
  if (!refusal.empty()) {
    s.file.Close();
    refusal += " Nothing was sent to the radio.";
    AppendLog(" " + refusal + "\r\n");
    host_.MessageBox(refusal);
    return true;
  }

  s.file.Close();
  if (!s.file.Open(path)) {
    host_.MessageBox("Unable to open file");
    return true;
  }

  s.startTime = host_.WallSeconds();
  s.linesProcessed = 0;
  s.personality = 0;

  if (commSettings.useSerial)
    OpenSerialLink();
  else if (commSettings.useEthernet)
    OpenEthernetLink();

  if (commSettings.useEthernet && !udpSocketCreated) return true;

  if (trafficLogEnabled) OpenTrafficLog();

  s.responseTimeoutMs = kDefaultResponseTimeoutMs;
  s.longPeriodAsked = false;
  host_.SetTimer(kVersionReplyTimerId, kVersionReplyTimeoutMs);
  StartRunning();
  awaiting_ = Awaiting::VersionReply;
  SendCommand("?V\r");
  return true;
}

void CMainWindow::StartRunning() {
  lastEnd_ = OperationEnd::Running;
  if (operationRunning_) return;
  operationRunning_ = true;
  host_.OperationStateChanged(true);
}

void CMainWindow::StopRunning(OperationEnd how) {
  if (!operationRunning_) return;
  operationRunning_ = false;
  lastEnd_ = how;
  host_.OperationStateChanged(false);
}

void CMainWindow::AbortOperation(std::string_view reason) {
  host_.KillTimer(kVersionReplyTimerId);
  KillResponseTimer();
  LogEvent("Operation Stopped", reason);
  commsLog.Close();
  StopRunning(OperationEnd::Aborted);
}
