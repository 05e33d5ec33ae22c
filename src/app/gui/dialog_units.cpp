// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/dialog_units.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLayout>
#include <algorithm>

namespace {
// The sample whose mean width is the font's average character width.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The number of letters in kAlphabet. It is halved below, so the width is averaged over pairs of
// letters.
constexpr int kAlphabetLength = 52;
}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width, rounded and never below 1. For example, an advance of 312 pixels gives
  // 312/26 = 12, then (12 + 1)/2 = 6 pixels per character.
  baseX_ = std::max(1, (metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / (kAlphabetLength / 2) + 1) / 2);
  baseY_ = std::max(1, metrics.height());
}

// Rounded to the nearest pixel: with baseX_ 6, 10 units are (60 + 2)/4 = 15 pixels.
int DialogUnits::X(int units) const { return (units * baseX_ + 2) / 4; }

// With baseY_ 16, 163 units are (2608 + 4)/8 = 326 pixels.
int DialogUnits::Y(int units) const { return (units * baseY_ + 4) / 8; }

void FixDialogSize(QDialog& dialog, int widthUnits, int heightUnits) {
  const QSize wanted = DialogUnits(dialog.font()).Size(widthUnits, heightUnits);
  int width = wanted.width();
  int height = wanted.height();
  if (QLayout* layout = dialog.layout()) {
    // activate makes the layout work out its minimum from the widgets now, before the dialog is
    // shown.
    layout->activate();
    width = std::max(width, layout->minimumSize().width());
    // Wrapping text needs more height at a narrower width, so the layout is asked for its height
    // at the width just chosen.
    height = std::max(height, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                          : layout->minimumSize().height());
  }
  dialog.setFixedSize(width, height);
}
