// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog is readable in any theme: each text it shows stands out from
// what is painted behind it by at least 4.5:1 (WCAG AA), measured on the
// pixels the dialog really draws.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <optional>

#include "every_dialog.h"

namespace {

constexpr double kLeastContrast = 4.5;

// WCAG 2 relative luminance of an sRGB colour.
double Luminance(QRgb colour) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double Contrast(QRgb a, QRgb b) {
  const double first = Luminance(a);
  const double second = Luminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// A theme's palette as every widget takes it, whatever the program gave its
// own classes of widget when it started: the way a platform theme's palettes
// for labels, buttons and fields reach them. The application's palette comes
// back afterwards.
class Theme {
 public:
  explicit Theme(const QPalette& palette) : kept_(QApplication::palette()) {
    QApplication::setPalette(palette, "QWidget");
  }
  ~Theme() {
    // Only a change of the application's palette drops the classes' own.
    QApplication::setPalette(QPalette(Qt::red));
    QApplication::setPalette(kept_);
  }
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

 private:
  QPalette kept_;
};

bool ShowsText(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return !label->text().isEmpty();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return !button->text().isEmpty();
  if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) return !edit->text().isEmpty();
  return false;
}

// The contrast of a widget's text with what lies behind it: the dialog drawn
// as it is and again with the text's colour transparent, the pixels that
// differ being the text's. The strongest of them is the text's own colour
// (its edges are blended into the background); nullopt when nothing differs.
std::optional<double> TextContrast(QDialog& dialog, QWidget& widget) {
  const QImage drawn = dialog.grab().toImage();
  const QPalette kept = widget.palette();
  QPalette withoutText = kept;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    withoutText.setColor(group, widget.foregroundRole(), Qt::transparent);
  widget.setPalette(withoutText);
  const QImage behind = dialog.grab().toImage();
  widget.setPalette(kept);
  std::optional<double> strongest;
  const QRect area = QRect(widget.mapTo(&dialog, QPoint()), widget.size()).intersected(drawn.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (drawn.pixel(x, y) != behind.pixel(x, y))
        strongest = std::max(strongest.value_or(0.0), Contrast(drawn.pixel(x, y), behind.pixel(x, y)));
  return strongest;
}

TEST(DialogContrast, EveryTextOfEveryDialogIsReadableInALightADarkAndAHighContrastTheme) {
  const struct {
    const char* name;
    QPalette palette;
  } themes[] = {
      {"light", QApplication::style()->standardPalette()},
      // Dark grey with white text, as dark desktop themes have it.
      {"dark", QPalette(QColor(0x35, 0x35, 0x35))},
      {"high contrast", QPalette(Qt::black)},
  };
  for (const auto& theme : themes) {
    SCOPED_TRACE(theme.name);
    const Theme applied(theme.palette);
    for (KnownDialog& known : EveryDialog()) {
      SCOPED_TRACE(known.name);
      QDialog& dialog = *known.dialog;
      dialog.show();
      int texts = 0;
      for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&dialog) || !ShowsText(*widget)) continue;
        ++texts;
        const std::optional<double> contrast = TextContrast(dialog, *widget);
        ASSERT_TRUE(contrast.has_value()) << widget->metaObject()->className() << " draws no text";
        EXPECT_GE(*contrast, kLeastContrast)
            << widget->metaObject()->className() << " \"" << widget->objectName().toStdString() << "\"";
      }
      EXPECT_GT(texts, 0);
    }
  }
}

}  // namespace
