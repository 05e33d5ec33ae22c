#pragma once
// Whether an operation may be asked for at all: the one rule the session's
// start, the window's menu and the command line all keep.

#include <optional>

#include "engine/session_events.h"

enum class RequestProblem {
  // Comparing means nothing while the radio's answers go unchecked.
  VerifyNeedsChecking,
  // With the answers unexamined the radio is never asked for its slot, and
  // the file's own erase would wipe its main program.
  SlotNeedsChecking,
};

// slotGiven: the answer to the slot question was given in advance.
std::optional<RequestProblem> CheckRequest(Mode mode, ErrorChecking checking, bool slotGiven = false);
