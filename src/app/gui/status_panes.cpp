// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/status_panes.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>
#include <cstdint>

#include "app/gui/dialog_look.h"

namespace {

// Narrower than this the bar's percentage no longer fits: the bar alone shows.
constexpr int kPercentRoom = 48;
// Narrower than this a bar tells nothing: it is not shown.
constexpr int kLeastProgressWidth = 24;
// What the status bar takes beside its items: the gaps between them, its
// margins and the size grip.
constexpr int kStatusBarOverhead = 48;

// Where the window is narrow the bar gives way to pane 0's text: it asks for
// its width but takes whatever pane 0 leaves, down to nothing.
class GivingProgressBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  QSize sizeHint() const override { return {kProgressBarWidth, QProgressBar::sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {0, QProgressBar::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    setTextVisible(event->size().width() >= kPercentRoom);
    QProgressBar::resizeEvent(event);
  }
};

}  // namespace

StatusPanes::StatusPanes(QWidget* parent)
    : QStatusBar(parent), progress_(new GivingProgressBar(this)), stopButton_(new QToolButton(this)) {
  setObjectName(QStringLiteral("statusBar"));
  progress_->setObjectName(QStringLiteral("progress"));
  stopButton_->setObjectName(QStringLiteral("stopButton"));
  stopButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  stopButton_->hide();
  // Each pane draws its own border, or none.
  setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  for (int i = 0; i < StatusTexts::kPaneCount; ++i) {
    auto* pane = new QLabel(this);
    pane->setObjectName(QStringLiteral("pane%1").arg(i));
    pane->setTextFormat(Qt::PlainText);
    panes_[static_cast<std::size_t>(i)] = pane;
  }
  // Permanent widgets: a message, should anything show one, never hides them.
  // Pane 0 keeps the width of its text; the stretch beyond it is its too.
  panes_[0]->setFrameStyle(QFrame::NoFrame);
  addPermanentWidget(panes_[0], 1);
  progress_->setMaximumWidth(kProgressBarWidth);
  progress_->setSizePolicy(QSizePolicy::Preferred, progress_->sizePolicy().verticalPolicy());
  progress_->hide();
  addPermanentWidget(progress_);
  addPermanentWidget(stopButton_);
  for (int i = 1; i < StatusTexts::kPaneCount; ++i) {
    panes_[static_cast<std::size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panes_[static_cast<std::size_t>(i)]->setFixedWidth(kStatusPaneWidth);
    addPermanentWidget(panes_[static_cast<std::size_t>(i)]);
  }
  // The window may be narrower than the panes: they are cut, as they always were.
  setMinimumWidth(1);
}

void StatusPanes::Show(const StatusTexts& texts) {
  for (int pane = 0; pane < StatusTexts::kPaneCount; ++pane)
    panes_[static_cast<std::size_t>(pane)]->setText(FromBytes(texts.Pane(pane)));
  const std::optional<StatusTexts::Count>& count = texts.ShownCount();
  counting_ = count.has_value();
  if (!count) {
    progress_->reset();
    FitProgress();
    return;
  }
  // The E and G lines count as processed but not as data lines: the count
  // can pass the total, the bar cannot.
  const int maximum = static_cast<int>(std::clamp<std::int64_t>(count->total, 1, INT32_MAX));
  progress_->setRange(0, maximum);
  progress_->setValue(static_cast<int>(std::clamp<std::int64_t>(count->done, 0, maximum)));
  FitProgress();
}

void StatusPanes::SetStopAction(QAction* stop) {
  stopButton_->setDefaultAction(stop);
  stopButton_->setVisible(stop->isEnabled());
  connect(stop, &QAction::enabledChanged, this, [this](bool enabled) {
    stopButton_->setVisible(enabled);
    FitProgress();
  });
}

void StatusPanes::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  FitProgress();
}

void StatusPanes::FitProgress() {
  // The layout gives the bar what is left beside pane 0's whole text; with
  // too little left it is better gone, and its gap with it.
  const int stop = stopButton_->isVisibleTo(this) ? stopButton_->sizeHint().width() : 0;
  const int others = panes_[0]->minimumSizeHint().width() + (StatusTexts::kPaneCount - 1) * kStatusPaneWidth + stop +
                     kStatusBarOverhead;
  progress_->setVisible(counting_ && width() >= others + kLeastProgressWidth);
}

QString StatusPanes::PaneText(int pane) const {
  if (pane < 0 || pane >= StatusTexts::kPaneCount) return {};
  return panes_[static_cast<std::size_t>(pane)]->text();
}
