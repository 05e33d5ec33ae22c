#pragma once
// The texts of the window's three status panes, as an operation's events
// make them: pane 0 the lines processed, pane 1 the radio's model, pane 2
// the mode (the window's commands set it) or, for a radio of a model this
// program does not know, its DSP version.

#include <array>
#include <string>

#include "engine/session_events.h"

class StatusTexts {
 public:
  static constexpr int kProgressPane = 0;
  static constexpr int kRadioPane = 1;
  static constexpr int kModePane = 2;

  // Each returns whether a pane changed.
  bool Identified(const RadioIdentified& event);
  bool Progress(const LinesProcessed& event);
  bool Finished(const OperationFinished& event);
  void SetPane(int pane, std::string text) { panes_.at(static_cast<std::size_t>(pane)) = std::move(text); }
  const std::string& Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }

 private:
  std::array<std::string, 3> panes_;
};
