// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/operation_policy.h"

#include "radio/radio_models.h"

RadioAbilities AbilitiesOf(const RadioModel& row, bool extendedMemoryMark) {
  // The stored-program count is kept only when the version reply carried the extended-memory mark;
  // otherwise it is 0, so the slot question is never asked.
  return {row.startCommand, row.repeatsStartCommand, extendedMemoryMark ? row.storedPrograms : 0};
}

OperationPolicy PolicyFor(Mode mode, ErrorChecking checking, LinkKind link, bool slotGiven, bool verifyAfterProgram) {
  OperationPolicy policy;
  policy.mode = mode;
  // An identification is always checked, whatever checking was asked for.
  policy.checking = mode == Mode::Identify ? ErrorChecking::Checked : checking;
  policy.judged = mode != Mode::Test && policy.checking != ErrorChecking::Ignored;
  policy.copyWindowMs = CopyWindowMs(link);
  // Because this needs judged, a program run with errors ignored is never read back.
  policy.verifyFollows = verifyAfterProgram && mode == Mode::Program && policy.judged;
  // At most one problem is kept: a verify without checking is named before a slot given without
  // checking.
  if (mode == Mode::Verify && policy.checking == ErrorChecking::Ignored)
    policy.problem = RequestProblem::VerifyNeedsChecking;
  else if (slotGiven && policy.checking == ErrorChecking::Ignored)
    policy.problem = RequestProblem::SlotNeedsChecking;
  return policy;
}

bool WindowOffersVerify(ErrorChecking checking) { return checking == ErrorChecking::Checked; }

Verdict VerdictOf(const SessionResult& completed) {
  // A test run skips the judged test, so a damaged file still gives Failed.
  if (completed.mode != Mode::Test && !completed.judged) return Verdict::Unjudged;
  return completed.Succeeded() ? Verdict::Succeeded : Verdict::Failed;
}
