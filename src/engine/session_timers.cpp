// Silence of the radio: the response timer and the version-reply timer.

#include "engine/flash_session.h"

void FlashSession::OnResponseTimer() {
  KillResponseTimer();
  if (!running_) return;
  Operation& s = *op_;
  if (s.request.errorChecking.Ignored()) {
    ContinueProcessing();  // the unanswered command is passed over
  } else if (s.timeoutRetries > kMaxTimeoutRetries) {
    ShowCommFailure();
  } else {
    ++s.timeoutRetries;
    s.resendLine = true;
    // A repeat before the first line (the start command unanswered) sends
    // nothing and so arms nothing: keep counting expiries, or the retry
    // limit never comes and the operation waits for ever.
    ArmResponseTimer();
    ContinueProcessing();
  }
}

void FlashSession::OnVersionReplyTimer() {
  versionReplyTimer_->Stop();
  if (!running_) return;
  // The user is told that communication failed: nothing more is tried.
  KillResponseTimer();
  ShowCommFailure();
  link_->DiscardInput();
}
