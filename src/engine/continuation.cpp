// Driving the transmission forward, the end of processing and the outcome.

#include "engine/main_window.h"
#include "base/text.h"

void CMainWindow::OnContinueProcessing() { ContinueProcessing(); }

// Processes lines until one has to wait or the file ends; only the end of file runs
// EndOfProcessing, so a Wait result leaves the operation pending until the next reply or timer.
LineResult CMainWindow::ContinueProcessing() {
  LineResult result;
  do {
    result = ProcessLine();
  } while (result == LineResult::Next);
  if (result == LineResult::EndOfFile) EndOfProcessing();
  return result;
}

void CMainWindow::EndOfProcessing() {
  UpdateSession& s = updateSession;
  ShowStatus(0, "");
  const int elapsed = static_cast<int>(host_.WallSeconds() - s.startTime);
  AppendLog(Format("%d Lines Processed in %d Seconds\r\n", s.totalLines, elapsed));
  LogEvent("End of Processing",
           Format("%d Checksum Errors Encountered. Total time %d Seconds", s.checksumErrors, elapsed));
  LogEvent("END OF ACTION", Format("FailureFlag=%d Total Errors=%d", s.failureFlag, s.checksumErrors));
  KillResponseTimer();
  StopRunning(OperationEnd::Completed);
  CloseConnection();
  // Any checksum error counts as a failure, even when failureFlag is 0.
  if (s.failureFlag == 1 || s.checksumErrors > 0)
    ShowFailureOutcome();
  else
    ShowSuccessOutcome();
}

namespace {

// When errors are ignored, that setting overrides the mode: an ignoreErrors of 1 always shows the
// no-error-check dialog, even after a failure.
int OutcomeDialog(const CommSettings& settings, std::int32_t mode, bool success) {
  if (settings.ignoreErrors == 1) return kDialogNoErrorCheck;
  if (mode == kModeProgram) return success ? kDialogUpdateDone : kDialogUpdateFailed;
  if (mode == kModeVerify) return success ? kDialogVerifyDone : kDialogVerifyFailed;
  return 0;  // test mode shows nothing
}

}  // namespace

void CMainWindow::ShowSuccessOutcome() { ShowOutcome(true); }

void CMainWindow::ShowFailureOutcome() { ShowOutcome(false); }

void CMainWindow::ShowOutcome(bool success) {
  UpdateSession& s = updateSession;
  if (s.outcomeShowing == 1) return;  // one outcome dialog at a time
  s.outcomeShowing = 1;
  ShowStatus(0, "");
  // A zero dialog means none is shown, so test mode with checking on runs no dialog.
  if (const int dialog = OutcomeDialog(commSettings, s.mode, success)) host_.RunDialog(dialog);
  // The flag is set around RunDialog, so an outcome asked for during that call returns at once
  // without a second dialog.
  s.outcomeShowing = 0;
}

void CMainWindow::ShowCommFailure() {
  host_.SetStatusPane(0, "");
  host_.Beep();
  host_.RunDialog(kDialogCommFailure);
  host_.SetStatusPane(0, "");
}
