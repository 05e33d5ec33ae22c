// Silence of the radio: the response timer and the version-reply timer; and
// a link that is gone, which no retry can bring back.

#include "base/text.h"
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
    // Silence may be a radio that restarted: it holds no segment any more.
    s.radioSegment.reset();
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
  KillResponseTimer();
  ShowCommFailure();
  link_->DiscardInput();
}

void FlashSession::OnLinkLost(std::error_code why) {
  if (!running_) return;
  // An adapter pulled out, or the other end of the line closed: every retry
  // would go nowhere, so the operation ends now and says why.
  const std::string reason = Format("The connection to the radio closed: %s", why.message().c_str());
  AppendLog(" " + reason + "\r\n");
  LogEvent("Link Lost", reason);
  versionReplyTimer_->Stop();
  KillResponseTimer();
  ShowCommFailure();
}
