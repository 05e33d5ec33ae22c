// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dialog units, in which the dialogs' sizes and positions are given: a
// quarter of the font's average character width across, an eighth of its
// height down. Measured on the font the dialog really uses, so a dialog keeps
// its proportions whatever the desktop's font is.

#include <QFont>
#include <QRect>
#include <QSize>

class QDialog;

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int X(int units) const;
  int Y(int units) const;
  QSize Size(int width, int height) const { return {X(width), Y(height)}; }
  QRect Rect(int x, int y, int width, int height) const { return {X(x), Y(y), X(width), Y(height)}; }

 private:
  int baseX_;
  int baseY_;
};

// Gives a dialog with a layout its size in dialog units, grown where its
// contents need more (a wider font, longer texts), and keeps it fixed: these
// dialogs have a modal frame, not a sizing one.
void FixDialogSize(QDialog& dialog, int widthUnits, int heightUnits);
