// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The area above the status bar: the splash picture before the first
// operation, the log view from then on. The picture is centred in the whole
// client area, the strip of the status bar included, which then hides the
// part of the picture behind it.

#include <QImage>
#include <QWidget>

class LogView;

class SplashArea : public QWidget {
 public:
  explicit SplashArea(QWidget* parent);

  LogView* Log() const { return log_; }
  // The first operation starts: the log view for good, the picture never again.
  void ShowLog();
  bool ShowsSplash() const { return showSplash_; }
  // The height of what lies below this area in the client area.
  void SetStripBelow(int height);
  // Where the picture's top left corner is drawn, in this area.
  QPoint SplashOrigin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage splash_;
  LogView* log_;
  bool showSplash_ = true;
  int stripBelow_ = 0;
};
