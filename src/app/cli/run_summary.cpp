// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/run_summary.h"

#include <algorithm>

#include "base/text.h"

std::string OutcomeWord(Mode mode, const RadioEnd& end) {
  if (!end.result) return "refused";
  const SessionResult& r = *end.result;
  if (r.followsProgram) {
    if (r.cause == EndCause::Completed) return "programmed and verified";
    SessionResult verifyHalf = r;
    verifyHalf.followsProgram = false;
    return "programmed, verify " + OutcomeWord(Mode::Verify, RadioEnd{verifyHalf, end.exitStatus, end.seconds});
  }
  switch (r.cause) {
    case EndCause::Completed:
      return mode == Mode::Verify ? "verified" : "programmed";
    case EndCause::Identified:
      return "identified";
    case EndCause::FileRefused:
    case EndCause::LinkNotOpened:
      return "refused";
    case EndCause::OtherModel:
      return "wrong model";
    case EndCause::UnknownModel:
      return "unknown model";
    case EndCause::SlotNotChosen:
      return "no slot chosen";
    case EndCause::NoVersionReply:
      return "no answer";
    case EndCause::RadioSilent:
      return r.silentLine > 0 ? Format("silent at line %d", r.silentLine) : "stopped answering";
    case EndCause::RadioRestarted:
      return "restarted";
    case EndCause::LinkLost:
      return "link lost";
    case EndCause::RecordsGivenUp:
      return "failed";
    case EndCause::FlashDiffers:
      return "differs";
    case EndCause::FileFailed:
      return mode == Mode::Test ? "damaged file" : "file failed";
    case EndCause::Interrupted:
      return "interrupted";
    case EndCause::TestRun:
      return "sent (test)";
    case EndCause::ErrorsIgnored:
      return "sent, unjudged";
  }
  return "refused";
}

std::string ModelColumn(const std::optional<RadioIdentified>& identified) {
  if (!identified) return "-";
  return identified->modelName.empty() ? std::to_string(identified->model) : identified->modelName;
}

std::vector<std::string> SummaryTable(const std::vector<SummaryRow>& rows) {
  std::size_t radioWidth = 5;    // "radio"
  std::size_t modelWidth = 5;    // "model"
  std::size_t outcomeWidth = 7;  // "outcome"
  for (const SummaryRow& row : rows) {
    radioWidth = std::max(radioWidth, row.radio.size());
    modelWidth = std::max(modelWidth, row.model.size());
    outcomeWidth = std::max(outcomeWidth, row.outcome.size());
  }
  const auto line = [&](const std::string& radio, const std::string& model, const std::string& outcome,
                        const std::string& errors, const std::string& seconds) {
    return Format("%-*s  %-*s  %-*s  %6s  %7s", static_cast<int>(radioWidth), radio.c_str(),
                  static_cast<int>(modelWidth), model.c_str(), static_cast<int>(outcomeWidth), outcome.c_str(),
                  errors.c_str(), seconds.c_str());
  };
  std::vector<std::string> lines{line("radio", "model", "outcome", "errors", "seconds")};
  for (const SummaryRow& row : rows)
    lines.push_back(line(row.radio, row.model, row.outcome, std::to_string(row.errors), Format("%.1f", row.seconds)));
  return lines;
}
