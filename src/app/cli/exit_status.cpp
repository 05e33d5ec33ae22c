// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/exit_status.h"

#include <algorithm>
#include <array>

#include "engine/operation_policy.h"

// No result at all counts as refused: nothing reached the radio.
int ExitStatusOf(const std::optional<SessionResult>& result) {
  if (!result) return kExitRefused;
  switch (result->outcome) {
    case Outcome::Refused:
      return kExitRefused;
    case Outcome::Identified:
      return kExitSuccess;
    case Outcome::Completed:
      switch (VerdictOf(*result)) {
        case Verdict::Succeeded:
          return kExitSuccess;
        case Verdict::Failed:
          return kExitFlashFailed;
        case Verdict::Unjudged:
          return kExitUnjudged;
      }
      // A verdict outside the three cases falls through to the refused status after the switch.
      break;
    case Outcome::CommFailure:
      return kExitCommFailure;
    case Outcome::Aborted:
      return kExitInterrupted;
    // The model, the slot question or the file stopped the run before any flashing, hence refused.
    case Outcome::ModelRefused:
    case Outcome::ModelUnknown:
    case Outcome::SlotCancelled:
    case Outcome::FileRefused:
      break;
  }
  return kExitRefused;
}

int WorstExitStatus(std::span<const int> statuses) {
  // Worst first.
  constexpr std::array<int, 6> kOrder = {kExitInterrupted, kExitCommFailure, kExitFlashFailed,
                                         kExitRefused,     kExitUnjudged,    kExitSuccess};
  // The index in kOrder: 0 for interrupted up to 5 for success, and 6 for any status not listed.
  const auto rank = [&](int status) {
    const auto at = std::find(kOrder.begin(), kOrder.end(), status);
    return at - kOrder.begin();  // a status of no radio's sorts after success
  };
  // Starting from success, an empty span yields 0; {4, 1, 3} yields 1, since flash failure ranks
  // before refused and unjudged.
  int worst = kExitSuccess;
  for (const int status : statuses)
    if (rank(status) < rank(worst)) worst = status;
  return worst;
}
