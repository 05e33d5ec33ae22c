// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/status_texts.h"

#include "base/text.h"
#include "engine/time_estimate.h"

namespace {

// Every line while there are few, then every tenth: the pane is redrawn no
// more often than a person can read it.
constexpr std::int64_t kProgressEveryLine = 50;
constexpr std::int64_t kProgressInterval = 10;

}  // namespace

std::string_view ModeText(Mode mode) {
  switch (mode) {
    case Mode::Program:
      return "Program Flash";
    case Mode::Verify:
      return "Verify Flash";
    case Mode::Test:
      return "TESTING MODE";
    case Mode::Identify:
      return "";
  }
  return "";
}

void StatusTexts::ChoosingFile(Mode mode) { SetPane(kModePane, std::string(ModeText(mode))); }

void StatusTexts::FileChoiceEnded(Mode mode) {
  if (mode != Mode::Program) SetPane(kModePane, "");
}

void StatusTexts::ClearProgress() {
  SetPane(kProgressPane, "");
  shownCount_.reset();
}

bool StatusTexts::Started(const OperationStarted&) {
  ClearProgress();
  return true;
}

bool StatusTexts::Identified(const RadioIdentified& event) {
  if (event.modelName.empty()) {
    SetPane(kModePane, event.dspVersionText);
  } else {
    SetPane(kRadioPane, event.modelName);
  }
  return true;
}

bool StatusTexts::Progress(const LinesProcessed& event, double elapsedSeconds) {
  if (event.done > kProgressEveryLine && event.done % kProgressInterval != 0) return false;
  std::string text =
      Format("%lld of %lld Lines Processed", static_cast<long long>(event.done), static_cast<long long>(event.total));
  if (const std::optional<double> left = SecondsLeft(event.done, event.total, elapsedSeconds))
    text += ", " + DurationText(*left) + " left";
  SetPane(kProgressPane, std::move(text));
  shownCount_ = Count{event.done, event.total};
  return true;
}

bool StatusTexts::Finished(const OperationFinished&) {
  ClearProgress();
  return true;
}
