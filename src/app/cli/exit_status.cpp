#include "app/cli/exit_status.h"

#include <algorithm>
#include <array>

int ExitStatusOf(const std::optional<SessionResult>& result) {
  if (!result) return kExitRefused;
  switch (result->outcome) {
    case Outcome::Refused:
      return kExitRefused;
    case Outcome::Identified:
      return kExitSuccess;
    case Outcome::Completed:
      // A test run judges no answer, whatever the setting, but a file it
      // found damaged fails it.
      if (result->mode != Mode::Test && !result->judged) return kExitUnjudged;
      return result->Succeeded() ? kExitSuccess : kExitFlashFailed;
    case Outcome::CommFailure:
      return kExitCommFailure;
    case Outcome::Aborted:
      return kExitInterrupted;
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
  const auto rank = [&](int status) {
    const auto at = std::find(kOrder.begin(), kOrder.end(), status);
    return at - kOrder.begin();  // a status of no radio's sorts after success
  };
  int worst = kExitSuccess;
  for (const int status : statuses)
    if (rank(status) < rank(worst)) worst = status;
  return worst;
}
