#pragma once
// The status bar: pane 0 (progress, stretching, no border), pane 1 (the
// radio) and pane 2 (the mode), both 200 pixels wide and sunken; and a
// progress bar beside pane 0 while an operation runs. Only the program
// writes here: menu prompts never show.

#include <QStatusBar>
#include <array>
#include <cstdint>

class QLabel;
class QProgressBar;

inline constexpr int kStatusPaneCount = 3;
inline constexpr int kStatusPaneWidth = 200;

class StatusPanes : public QStatusBar {
 public:
  explicit StatusPanes(QWidget* parent);

  void SetPaneText(int pane, const QString& text);
  QString PaneText(int pane) const;
  QLabel* Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }

  // Lines processed of the total; the bar shows from the first report on.
  void ShowProgress(std::int64_t done, std::int64_t total);
  void HideProgress();
  QProgressBar* Progress() const { return progress_; }

 private:
  std::array<QLabel*, kStatusPaneCount> panes_{};
  QProgressBar* progress_;
};
