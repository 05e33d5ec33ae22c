/*
 * Checks a request against two rules in order, verify before slot, and returns the first rule
 * broken or nullopt.
 */
#include "engine/check_request.h"

std::optional<RequestProblem> CheckRequest(Mode mode, ErrorChecking checking, bool slotGiven) {
  if (mode == Mode::Verify && checking != ErrorChecking::Checked) return RequestProblem::VerifyNeedsChecking;
  if (slotGiven && checking == ErrorChecking::Ignored) return RequestProblem::SlotNeedsChecking;
  return std::nullopt;
}
