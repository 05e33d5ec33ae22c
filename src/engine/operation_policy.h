// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an operation may do and how it is judged, decided once per request
// from its mode, its error checking and its link, and completed by what the
// radio's model can do once the radio has named itself. The session runs by
// it; the front ends ask it whether a request may be made, whether stopping
// needs a question, and what a result means. Nothing else decides these.

#include <cstdint>
#include <optional>

#include "engine/session_events.h"
#include "links/link.h"

struct RadioModel;

// How long an answer is awaited. A command that needs longer than the
// radio's usual time (an erase) asks for its own period.
inline constexpr std::int32_t kVersionReplyTimeoutMs = 10000;
inline constexpr std::int32_t kCheckedResponseTimeoutMs = 5000;
inline constexpr std::int32_t kDefaultResponseTimeoutMs = 10000;
inline constexpr std::int32_t kEraseResponseTimeoutMs = 40000;
// An expiry is answered with a resend while the line's expiries so far are at
// most this many; the next one fails the operation.
inline constexpr int kMaxTimeoutRetries = 6;
// So a line the radio never answers fails this many periods after its first
// sending: one for that sending, one for each resend, and the last.
inline constexpr int kPeriodsUntilSilenceFails = kMaxTimeoutRetries + 2;
// A line is resent after each of its first this many checksum mismatches.
inline constexpr int kMaxChecksumRetries = 3;
// An answer that has not come within this many of its command's response
// periods never will: until then it may still arrive, late.
inline constexpr int kLateAnswerPeriods = 2;

// Why a request cannot be made at all.
enum class RequestProblem {
  // Comparing means nothing while the radio's answers go unchecked.
  VerifyNeedsChecking,
  // With the answers unexamined the radio is never asked for its slot, and
  // the file's own erase would wipe its main program.
  SlotNeedsChecking,
};

// What the radio's model can do, from its row of the model table and its
// version reply.
struct RadioAbilities {
  const char* startCommand = "";
  // An unanswered start command is sent again on each silence.
  bool repeatsStartCommand = false;
  // Stored programs (extended memory) the radio offers: the slot question
  // is asked before anything is written. 0: none.
  int storedPrograms = 0;
};
RadioAbilities AbilitiesOf(const RadioModel& row, bool extendedMemoryMark);

struct OperationPolicy {
  Mode mode = Mode::Program;
  ErrorChecking checking = ErrorChecking::Checked;
  // The radio's answers decide what follows (the model is checked, a record
  // goes again on a mismatch, a silence fails): not a test run, not with
  // errors ignored. An identification is always judged: its answer is all
  // it asks for.
  bool judged = true;
  // How long after an answer the link may deliver a copy of it. Copies are
  // waited for only once this radio's link has shown one (the echo judge).
  std::int64_t copyWindowMs = kSerialCopyWindowMs;
  // Why the request cannot be made; nullopt when it can.
  std::optional<RequestProblem> problem;
  // Once the radio has named its model.
  std::optional<RadioAbilities> radio;
  // A program that succeeds is read back by a verify, when asked for and the
  // answers are judged: with errors ignored the verify could prove nothing.
  // A stored program is never read back: a verify cannot name its slot.
  bool verifyFollows = false;

  // The period a command's answer is awaited: checked answers are due
  // within the radio's usual time, unless the command asks for longer (a
  // second erase queued behind a slow first one would wipe the data that
  // follows it).
  std::int32_t ResponsePeriodMs(std::int32_t askedMs, bool longPeriod) const {
    return checking == ErrorChecking::Checked && !longPeriod ? kCheckedResponseTimeoutMs : askedMs;
  }
  // How long after its command an answer may still come, late.
  std::int64_t LateAnswerMs(std::int32_t askedMs, bool longPeriod) const {
    return std::int64_t{kLateAnswerPeriods} * ResponsePeriodMs(askedMs, longPeriod);
  }
  // Stopping or replacing the operation must be asked first: a program run
  // that has begun to rewrite the flash may leave the radio without a
  // working program.
  bool StopNeedsQuestion(LeftInRadio left) const {
    return mode == Mode::Program && left == LeftInRadio::PartlyProgrammed;
  }
};

// slotGiven: the answer to the slot question was given in advance.
// verifyAfterProgram: the front end asks for a program to be read back.
OperationPolicy PolicyFor(Mode mode, ErrorChecking checking, LinkKind link, bool slotGiven = false,
                          bool verifyAfterProgram = false);
inline OperationPolicy PolicyFor(const FlashRequest& request, bool slotGiven = false) {
  return PolicyFor(request.mode, request.errorChecking, request.link.kind, slotGiven, request.verifyAfterProgram);
}

// The window offers Verify only while every answer is checked within the
// radio's usual periods, as it always has; on the command line a verify
// runs with any checking but none.
bool WindowOffersVerify(ErrorChecking checking);

// What a completed operation says of the radio's flash.
enum class Verdict {
  Succeeded,
  Failed,
  Unjudged,  // the answers went unchecked: nothing is known
};
// A test run judges no answer but fails on a damaged file; an operation with
// its answers unchecked judges nothing.
Verdict VerdictOf(const SessionResult& completed);
