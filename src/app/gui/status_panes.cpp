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
    : QStatusBar(parent),
      progress_(new GivingProgressBar(this)),
      stopButton_(new QToolButton(this)),
      targetButton_(new QToolButton(this)) {
  setObjectName(QStringLiteral("statusBar"));
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setAccessibleName(QStringLiteral("Lines processed"));
  stopButton_->setObjectName(QStringLiteral("stopButton"));
  targetButton_->setObjectName(QStringLiteral("targetButton"));
  targetButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  targetButton_->setAutoRaise(true);
  targetButton_->setAccessibleName(QStringLiteral("Radio connection"));
  targetButton_->setAccessibleDescription(QStringLiteral("The port or address the next operation uses; opens Setup"));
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
  panes_[0]->setAccessibleName(QStringLiteral("Progress"));
  panes_[1]->setAccessibleName(QStringLiteral("Radio model"));
  panes_[2]->setAccessibleName(QStringLiteral("Mode, then how the last operation ended"));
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
  addPermanentWidget(targetButton_);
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

void StatusPanes::SetSetupAction(QAction* setup) {
  connect(targetButton_, &QToolButton::clicked, setup, &QAction::trigger);
}

void StatusPanes::SetTarget(const QString& text) {
  // A long path keeps its ends: the device's name is at the end.
  targetButton_->setText(targetButton_->fontMetrics().elidedText(text, Qt::ElideMiddle, kStatusPaneWidth));
  targetButton_->setToolTip(text + QStringLiteral(": the port or address the next operation uses; click for Setup"));
  FitProgress();
}

void StatusPanes::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  FitProgress();
}

void StatusPanes::FitProgress() {
  // Pane 0's whole text first, then the others in the order they keep their
  // place; what has no room left is better gone, and its gap with it.
  int room = width() - kStatusBarOverhead - panes_[0]->minimumSizeHint().width();
  if (stopButton_->isVisibleTo(this)) room -= stopButton_->sizeHint().width();
  // Once one has no room, those after it give way too: the order holds.
  bool allFit = true;
  const auto keep = [&](QWidget* widget, int width) {
    allFit = allFit && room >= width;
    if (allFit) room -= width;
    widget->setVisible(allFit);
  };
  keep(panes_[1], kStatusPaneWidth);
  // The bar, while it counts, before the mode and the target: it is what a
  // person watches during an update.
  if (counting_) {
    const bool shown = allFit && room >= kLeastProgressWidth;
    progress_->setVisible(shown);
    if (shown) room -= std::min(room, kProgressBarWidth);
    allFit = shown;
  } else {
    progress_->setVisible(false);
  }
  keep(panes_[2], kStatusPaneWidth);
  keep(targetButton_, targetButton_->sizeHint().width());
}

QString StatusPanes::PaneText(int pane) const {
  if (pane < 0 || pane >= StatusTexts::kPaneCount) return {};
  return panes_[static_cast<std::size_t>(pane)]->text();
}
