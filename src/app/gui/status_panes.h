// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status bar: pane 0 (progress, stretching, no border), pane 1 (the
// radio) and pane 2 (the mode), both 200 pixels wide and sunken; a progress
// bar beside pane 0 while pane 0 counts lines, a Stop button beside it
// while an operation runs, and at the end the target (the port, or the
// radio's address and UDP port), which opens Setup. The panes and the bar
// show what StatusTexts holds, and only that: menu prompts never show. Where
// the window is narrow, the target, the mode pane, the bar and the radio
// pane give way in that order: pane 0's text keeps its room.

#include <QStatusBar>
#include <array>

#include "app/common/status_texts.h"

class QAction;
class QLabel;
class QProgressBar;
class QToolButton;

inline constexpr int kStatusPaneWidth = 200;
// The bar's width when the window has room for it.
inline constexpr int kProgressBarWidth = 120;

class StatusPanes : public QStatusBar {
 public:
  explicit StatusPanes(QWidget* parent);

  // Every pane as texts has it, and the bar at the count pane 0 says.
  void Show(const StatusTexts& texts);
  // The button beside the bar carries stop: it shows while stop is enabled.
  void SetStopAction(QAction* stop);
  // The target's button shows text and opens Setup through setup.
  void SetSetupAction(QAction* setup);
  void SetTarget(const QString& text);
  QString PaneText(int pane) const;
  QLabel* Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }
  QProgressBar* Progress() const { return progress_; }
  QToolButton* StopButton() const { return stopButton_; }
  QToolButton* TargetButton() const { return targetButton_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Pane 0's text keeps its room: the bar shows only in what the panes leave,
  // and the panes beside it only in what pane 0 leaves.
  void FitProgress();

  std::array<QLabel*, StatusTexts::kPaneCount> panes_{};
  QProgressBar* progress_;
  QToolButton* stopButton_;
  QToolButton* targetButton_;
  bool counting_ = false;  // pane 0 says a count
};
