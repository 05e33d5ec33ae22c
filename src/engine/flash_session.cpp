// The session's life: its links and timers, the slot question, the end of an
// operation, and the log and status texts it reports.

#include "engine/flash_session.h"

FlashSession::FlashSession(EventLoop& loop, Link& serialLink, Link& udpLink, SessionObserver& observer,
                           std::string trafficLogPath)
    : loop_(loop),
      serialLink_(serialLink),
      udpLink_(udpLink),
      observer_(observer),
      trafficLogPath_(std::move(trafficLogPath)),
      responseTimer_(loop.CreateTimer([this] { OnResponseTimer(); })),
      versionReplyTimer_(loop.CreateTimer([this] { OnVersionReplyTimer(); })),
      holdTimer_(loop.CreateTimer([this] { SendHeldCommand(); })) {
  serialLink_.SetObserver(this);
  udpLink_.SetObserver(this);
}

FlashSession::~FlashSession() {
  serialLink_.SetObserver(nullptr);
  udpLink_.SetObserver(nullptr);
}

bool FlashSession::Start(const FlashRequest& request) { return StartOperation(request); }

void FlashSession::StartRunning() { running_ = true; }

void FlashSession::Finish(Outcome outcome) {
  if (!running_) return;
  running_ = false;
  holdTimer_->Stop();
  op_->choosingSlot = false;
  observer_.OnFinished({outcome, op_->request.mode, op_->failureFlag, op_->checksumErrors,
                        !op_->request.errorChecking.Ignored()});
}

void FlashSession::Abort(std::string_view reason) {
  versionReplyTimer_->Stop();
  KillResponseTimer();
  holdTimer_->Stop();
  LogEvent("Operation Stopped", reason);
  trafficLog_.Close();
  Finish(Outcome::Aborted);
}

void FlashSession::ChooseSlot(int slot) {
  if (!op_ || !op_->choosingSlot) return;
  if (slot < 1 || slot > 6) return CancelSlot();
  op_->choosingSlot = false;
  op_->slot = slot;
  CheckModelAndStart();
}

void FlashSession::CancelSlot() {
  if (!op_ || !op_->choosingSlot) return;
  op_->choosingSlot = false;
  // The radio is told that no program follows; the operation is over.
  SendCommand("P0\r");
  KillResponseTimer();
  Finish(Outcome::SlotCancelled);
}

void FlashSession::AppendLog(std::string_view text) { observer_.OnLogAppended(text); }

void FlashSession::ShowStatus(int pane, std::string_view text) { observer_.OnStatus(pane, text); }
