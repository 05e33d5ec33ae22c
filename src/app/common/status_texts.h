#pragma once
// The texts of the window's three status panes, as the mode commands and an
// operation's events make them: pane 0 the lines processed (a blank before
// the first operation, emptied at its end), pane 1 the radio's model, pane 2
// the mode or, for a radio of a model this program does not know, its DSP
// version. The window shows them as they are here and writes them nowhere
// else.

#include <array>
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
  void ClearProgress() { SetPane(kProgressPane, ""); }

  // Each returns whether a pane changed.
  bool Identified(const RadioIdentified& event);
  bool Progress(const LinesProcessed& event);
  // Pane 0 empties when processing ended, completed or failed: an operation
  // refused, stopped or replaced leaves it as it was.
  bool Finished(const OperationFinished& event);

  void SetPane(int pane, std::string text) { panes_.at(static_cast<std::size_t>(pane)) = std::move(text); }
  const std::string& Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }

 private:
  // Pane 0 holds a blank until the first operation writes it.
  std::array<std::string, kPaneCount> panes_{" ", "", ""};
};
