// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/run_summary.h"

#include <algorithm>

#include "app/common/dialog_texts.h"
#include "base/text.h"

// A radio without a session result reads "refused"; one with a result takes the SessionResult
// overload's word.
std::string OutcomeWord(const RadioEnd& end) { return end.result ? OutcomeWord(*end.result) : "refused"; }

std::string ModelColumn(const std::optional<RadioIdentified>& identified) {
  if (!identified) return "-";
  // A model without a name shows its number, so model 42 gives "42".
  return identified->modelName.empty() ? std::to_string(identified->model) : identified->modelName;
}

std::vector<std::string> SummaryTable(const std::vector<SummaryRow>& rows) {
  // Each width starts at its heading's length, so no heading is cut or spills past its column.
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
    // Radio, model and outcome are left-aligned to the measured widths; errors and seconds are
    // right-aligned in fixed widths of 6 and 7, just the widths of their headings.
    return Format("%-*s  %-*s  %-*s  %6s  %7s", static_cast<int>(radioWidth), radio.c_str(),
                  static_cast<int>(modelWidth), model.c_str(), static_cast<int>(outcomeWidth), outcome.c_str(),
                  errors.c_str(), seconds.c_str());
  };
  std::vector<std::string> lines{line("radio", "model", "outcome", "errors", "seconds")};
  for (const SummaryRow& row : rows)
    lines.push_back(line(row.radio, row.model, row.outcome, std::to_string(row.errors), Format("%.1f", row.seconds)));
  return lines;
}
