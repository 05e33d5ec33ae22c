#include "app/gui/status_panes.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "app/gui/dialog_look.h"

namespace {
constexpr int kProgressWidth = 120;
}  // namespace

StatusPanes::StatusPanes(QWidget* parent) : QStatusBar(parent), progress_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("statusBar"));
  progress_->setObjectName(QStringLiteral("progress"));
  // Each pane draws its own border, or none.
  setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  for (int i = 0; i < StatusTexts::kPaneCount; ++i) {
    auto* pane = new QLabel(this);
    pane->setObjectName(QStringLiteral("pane%1").arg(i));
    pane->setTextFormat(Qt::PlainText);
    panes_[static_cast<std::size_t>(i)] = pane;
  }
  // Permanent widgets: a message, should anything show one, never hides them.
  panes_[0]->setFrameStyle(QFrame::NoFrame);
  panes_[0]->setMinimumWidth(1);
  addPermanentWidget(panes_[0], 1);
  progress_->setFixedWidth(kProgressWidth);
  progress_->setTextVisible(true);
  progress_->hide();
  addPermanentWidget(progress_);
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
}

QString StatusPanes::PaneText(int pane) const {
  if (pane < 0 || pane >= StatusTexts::kPaneCount) return {};
  return panes_[static_cast<std::size_t>(pane)]->text();
}

void StatusPanes::ShowProgress(std::int64_t done, std::int64_t total) {
  // The E and G lines count as processed but not as data lines: the count
  // can pass the total, the bar cannot.
  const int maximum = static_cast<int>(std::clamp<std::int64_t>(total, 1, INT32_MAX));
  progress_->setRange(0, maximum);
  progress_->setValue(static_cast<int>(std::clamp<std::int64_t>(done, 0, maximum)));
  progress_->show();
}

void StatusPanes::HideProgress() {
  progress_->hide();
  progress_->reset();
}
