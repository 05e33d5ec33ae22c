// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table that ends a run of several radios: one row a radio.

#include <optional>
#include <string>
#include <vector>

#include "app/cli/radio_report.h"
#include "engine/session_events.h"

// A word or two for how a radio's operation ended: "programmed", "differs",
// "no answer", "refused", ...
std::string OutcomeWord(const RadioEnd& end);

// What the table shows of the model: its name, its number when it has no
// name, "-" before the radio answered.
std::string ModelColumn(const std::optional<RadioIdentified>& identified);

struct SummaryRow {
  std::string radio;
  std::string model;
  std::string outcome;
  int errors = 0;
  double seconds = 0;
};

// The table's lines, its heading first, the columns as wide as their widest
// entry.
std::vector<std::string> SummaryTable(const std::vector<SummaryRow>& rows);
