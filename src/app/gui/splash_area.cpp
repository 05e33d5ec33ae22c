// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/splash_area.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/gui/art.h"
#include "app/gui/log_view.h"

SplashArea::SplashArea(QWidget* parent) : QWidget(parent), splash_(DrawSplash()), log_(new LogView(this)) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  log_->setGeometry(0, 0, 150, 150);
  log_->hide();
}

void SplashArea::ShowLog() {
  showSplash_ = false;
  log_->show();
  update();
}

void SplashArea::SetStripBelow(int height) {
  if (height == stripBelow_) return;
  stripBelow_ = height;
  update();
}

QPoint SplashArea::SplashOrigin() const {
  // Truncated toward zero: a small window cuts the picture evenly on both sides.
  return {(width() - splash_.width()) / 2, (height() + stripBelow_ - splash_.height()) / 2};
}

void SplashArea::paintEvent(QPaintEvent* event) {
  if (!showSplash_) return QWidget::paintEvent(event);
  QPainter painter(this);
  painter.drawImage(SplashOrigin(), splash_);
}

void SplashArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Laid out whether it is shown or not.
  log_->setGeometry(0, 0, width(), height());
}
