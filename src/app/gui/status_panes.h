#pragma once
// The status bar: pane 0 (progress, stretching, no border), pane 1 (the
// radio) and pane 2 (the mode), both 200 pixels wide and sunken; and a
// progress bar beside pane 0 while an operation runs. The panes show what
// StatusTexts holds, and only that: menu prompts never show.

#include <QStatusBar>
#include <array>
#include <cstdint>

#include "app/common/status_texts.h"

class QLabel;
class QProgressBar;

inline constexpr int kStatusPaneWidth = 200;

class StatusPanes : public QStatusBar {
 public:
  explicit StatusPanes(QWidget* parent);

  // Every pane as texts has it.
  void Show(const StatusTexts& texts);
  QString PaneText(int pane) const;
  QLabel* Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }

  // Lines processed of the total; the bar shows from the first report on.
  void ShowProgress(std::int64_t done, std::int64_t total);
  void HideProgress();
  QProgressBar* Progress() const { return progress_; }

 private:
  std::array<QLabel*, StatusTexts::kPaneCount> panes_{};
  QProgressBar* progress_;
};
