// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/status_texts.h"

#include <utility>

#include "app/common/dialog_texts.h"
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
  silenceShown_ = false;
  SetPane(kProgressPane, "");
  shownCount_.reset();
}

bool StatusTexts::Started(const OperationStarted& event) {
  ClearProgress();
  // The last operation's outcome gives way to what runs now: an update's
  // text, which stays through its read-back, or none.
  const bool update = event.mode == Mode::Program || event.followsProgram;
  SetPane(kModePane, std::string(update ? ModeText(Mode::Program) : ""));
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

bool StatusTexts::Silence(int sending, int sendings) {
  SetPane(kProgressPane, Format("No answer: trying again, %d of %d", sending, sendings));
  silenceShown_ = true;
  return true;
}

bool StatusTexts::Progress(const LinesProcessed& event, double elapsedSeconds) {
  // An answer ends the silence at once, whatever line it is.
  const bool afterSilence = std::exchange(silenceShown_, false);
  if (!afterSilence && event.done > kProgressEveryLine && event.done % kProgressInterval != 0) return false;
  std::string text =
      Format("%lld of %lld Lines Processed", static_cast<long long>(event.done), static_cast<long long>(event.total));
  if (const std::optional<double> left = SecondsLeft(event.done, event.total, elapsedSeconds))
    text += ", " + DurationText(*left) + " left";
  SetPane(kProgressPane, std::move(text));
  shownCount_ = Count{event.done, event.total};
  return true;
}

bool StatusTexts::Finished(const OperationFinished& event) {
  ClearProgress();
  // How it ended stays in sight once its box is gone, until the next
  // operation; the DSP version of a radio this program does not know stays
  // instead.
  if (event.result.cause != EndCause::UnknownModel) SetPane(kModePane, OutcomeWord(event.result));
  return true;
}
