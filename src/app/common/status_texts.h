// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of the window's three status panes, as the mode commands and an
// operation's events make them: pane 0 the lines processed of the operation
// that runs (a blank before the first operation, empty between operations),
// pane 1 the radio's model, pane 2 the mode or, for a radio of a model this
// program does not know, its DSP version, and after an operation how it
// ended. The window shows them as they are
// here and writes them nowhere else; its progress bar shows the count that
// pane 0 says, and only while pane 0 says one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/session_events.h"

// "Program Flash", "Verify Flash", "TESTING MODE"; empty for an identification.
std::string_view ModeText(Mode mode);

class StatusTexts {
 public:
  static constexpr int kProgressPane = 0;
  static constexpr int kRadioPane = 1;
  static constexpr int kModePane = 2;
  static constexpr int kPaneCount = 3;

  // The mode's text shows while its file is being chosen.
  void ChoosingFile(Mode mode);
  // Once the file dialog has closed only the program text stays: the
  // verify and test texts are seen while the dialog is open and no longer.
  void FileChoiceEnded(Mode mode);
  // An outcome dialog opens or closes: the progress goes.
  void ClearProgress();

  // Each returns whether a pane changed.
  // A new operation has no progress yet: the last one's count goes.
  bool Started(const OperationStarted& event);
  bool Identified(const RadioIdentified& event);
  // elapsedSeconds: since the operation started; with a rate known, the
  // time left at it follows the count.
  bool Progress(const LinesProcessed& event, double elapsedSeconds = 0);
  // The radio is silent: pane 0 says so and counts the sendings until the
  // radio answers again, so that a wait never looks like a freeze.
  bool Silence(int sending, int sendings);
  // However the operation ended (completed, failed, refused, stopped or
  // replaced), its count goes with it.
  bool Finished(const OperationFinished& event);

  // The lines processed as pane 0 says them; none while it says none.
  struct Count {
    std::int64_t done = 0;
    std::int64_t total = 0;
  };
  const std::optional<Count>& ShownCount() const { return shownCount_; }

  void SetPane(int pane, std::string text) { panes_.at(static_cast<std::size_t>(pane)) = std::move(text); }
  const std::string& Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }

 private:
  // Pane 0 holds a blank until the first operation writes it.
  std::array<std::string, kPaneCount> panes_{" ", "", ""};
  std::optional<Count> shownCount_;
  bool silenceShown_ = false;
};
