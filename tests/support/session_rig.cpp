// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/session_rig.h"
#include "settings/settings.h"

#include <filesystem>

#include "radio/reply.h"

// Only Completed looks at judged and mode: an unjudged completion reads "not judged" in every
// mode, and any mode other than Program or Test reads as verify.
std::string Describe(const SessionResult& r) {
  switch (r.outcome) {
    case Outcome::Completed:
      if (!r.judged) return "not judged";
      if (r.mode == Mode::Test) return r.Succeeded() ? "test done" : "test failed";
      return std::string(r.mode == Mode::Program ? "program " : "verify ") + (r.Succeeded() ? "succeeded" : "failed");
    case Outcome::CommFailure:
      return "comm failure";
    case Outcome::ModelRefused:
      return "model refused";
    case Outcome::ModelUnknown:
      return "model unknown";
    case Outcome::SlotCancelled:
      return "slot cancelled";
    case Outcome::FileRefused:
      return "file refused";
    case Outcome::Aborted:
      return "aborted";
    case Outcome::Refused:
      return "refused";
    case Outcome::Identified:
      return "identified";
  }
  // Reached only for a value outside the listed outcomes.
  return "?";
}

SessionRig::SessionRig() {
  request.errorChecking = ErrorCheckingOf(0);
  // A positive slotChoice picks that slot, a negative one cancels, and 0 leaves the question
  // unanswered for the test to handle.
  seen.onSlotQuestion = [this] {
    if (slotChoice > 0) session.ChooseSlot(slotChoice);
    if (slotChoice < 0) session.CancelSlot();
  };
}

bool SessionRig::Start(const std::string& fileName, std::string_view content, Mode mode) {
  // The file lands in the rig's own folder and its path replaces the request's.
  request.filePath = dir.Write(fileName, content);
  request.mode = mode;
  return session.Start(request);
}

void SessionRig::StartFirstRecord(std::string_view content) {
  // Start's result is not checked here; identification is answered regardless.
  Start("720-x.ruf", content);
  PassIdentification();
}

void SessionRig::Reply(std::string_view text) {
  // Counted before delivery: if a go-on reply leaves it unchanged, a command is waiting out the
  // copy window.
  const std::size_t sent = SentCount();
  Link().Deliver(text);
  loop.RunPending();
  // A command answered by a go-on reply (an erase after the start command's
  // READY) waits out the copy window of the go-on reply before it: the
  // window passes, and the command is out.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // For example, READY after the start command holds back the erase; advancing kSerialCopyWindowMs
  // + 1 ms lets it go out.
  if (IsGoOn(ClassifyReply(bytes)) && SentCount() == sent) loop.Advance(kSerialCopyWindowMs + 1);
}

std::vector<std::string> SessionRig::TakeSent() {
  std::vector<std::string> out;
  for (const Bytes& b : Link().sent) out.push_back(Hex(b));
  // Clearing the link's record makes the next call return only newer commands.
  Link().sent.clear();
  return out;
}

// The same "comms.txt" path the session was given when the rig was built.
std::string SessionRig::TrafficLog() const { return ReadFileBytes(dir.path() / "comms.txt"); }
bool SessionRig::TrafficLogExists() const { return std::filesystem::exists(dir.path() / "comms.txt"); }

std::vector<std::string> SessionRig::Outcomes() const {
  std::vector<std::string> out;
  // In the order the session finished its operations.
  for (const SessionResult& r : seen.results) out.push_back(Describe(r));
  return out;
}
