// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A small palette, as the picture always had: it stays crisp at any depth.
const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kBlack(0, 0, 0);

// Premultiplied ARGB filled with transparency, so that only what is painted covers whatever lies
// behind an icon.
QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Draws in a 64 by 64 square, whatever the picture's size.
void ScaleTo64(QPainter& p, int size) {
  // Drawing coordinates run from 0 to 64. At size 16 the scale is 0.25, so a 2-unit pen is half a
  // pixel wide, and antialiasing keeps it visible.
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
}

// A hand-held transceiver seen from the front: body, display, keys, antenna.
void PaintRadio(QPainter& p) {
  p.setPen(QPen(kBlack, 2));
  p.setBrush(kGrey);
  // The antenna is drawn first, so the body drawn after it covers the antenna's lower end. The
  // antenna spans y 2 to 24 and the body starts at y 20.
  p.drawRoundedRect(QRectF(39, 2, 6, 22), 3, 3);  // antenna
  p.setBrush(kSilver);
  p.drawRoundedRect(QRectF(14, 20, 36, 42), 5, 5);  // body
  p.setBrush(kTeal);
  p.drawRect(QRectF(19, 25, 26, 12));  // display
  // The keys have no outline. They form a 3 by 3 grid of 6 by 4 rectangles, 9 units apart across
  // and 6.5 down, from (20, 41) to (44, 58).
  p.setPen(Qt::NoPen);
  p.setBrush(kNavy);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) p.drawRect(QRectF(20 + column * 9, 41 + row * 6.5, 6, 4));
}

}  // namespace

QImage DrawSplash() {
  QImage image = Blank(kSplashWidth, kSplashHeight);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The whole picture is filled opaque navy, so the transparent start from Blank shows nowhere. A
  // 4-pixel yellow band runs the full width at y 196.
  p.fillRect(image.rect(), kNavy);
  p.fillRect(QRect(0, 196, kSplashWidth, 4), kYellow);

  // The maker's mark: waves leaving an antenna.
  p.setPen(QPen(kYellow, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(192, 44), QPointF(192, 92));
  p.setBrush(kYellow);
  p.drawEllipse(QPointF(192, 40), 6, 6);
  p.setBrush(Qt::NoBrush);
  // Three arcs of radius 12, 24 and 36 around the tip at (192, 40). Angles are in sixteenths of a
  // degree, so each arc spans 120 degrees from 30, over the tip; the outermost arc is teal.
  for (int i = 1; i <= 3; ++i) {
    const double r = 12.0 * i;
    p.setPen(QPen(i == 3 ? kTeal : kWhite, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(192 - r, 40 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
  }

  // Fonts are chosen by family and pixel size, so the text fits the fixed 384 by 288 picture
  // whatever the screen's resolution.
  QFont product(QStringLiteral("DejaVu Sans"));
  product.setPixelSize(34);
  product.setBold(true);
  p.setFont(product);
  p.setPen(kWhite);
  p.drawText(QRect(0, 104, kSplashWidth, 48), Qt::AlignCenter, QStringLiteral("Varnel ROM Loader"));

  QFont line(QStringLiteral("DejaVu Sans"));
  line.setPixelSize(15);
  p.setFont(line);
  p.setPen(kSilver);
  p.drawText(QRect(0, 150, kSplashWidth, 28), Qt::AlignCenter, QStringLiteral("Flash Update Utility"));

  QFont maker(QStringLiteral("DejaVu Serif"));
  maker.setPixelSize(40);
  maker.setBold(true);
  maker.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  p.setFont(maker);
  p.setPen(kYellow);
  p.drawText(QRect(0, 212, kSplashWidth, 60), Qt::AlignCenter, QStringLiteral("Halvern"));
  return image;
}

QImage DrawWrench(int size) {
  QImage image = Blank(size, size);
  QPainter p(&image);
  ScaleTo64(p, size);
  // The origin moves to the centre and turns 45 degrees anticlockwise. The handle, drawn pointing
  // down, ends up toward the lower right, and the head toward the upper left.
  p.translate(32, 32);
  p.rotate(-45);
  // Open jaws at one end of a straight handle.
  QPainterPath head;
  head.addEllipse(QPointF(0, -18), 13, 13);
  QPainterPath jaw;
  jaw.addRect(QRectF(-5, -34, 10, 17));
  QPainterPath handle;
  handle.addRoundedRect(QRectF(-5.5, -8, 11, 38), 5, 5);
  // The jaw rectangle (y -34 to -17) cuts the top out of the head's circle (y -31 to -5) to open
  // the mouth. The handle starts at y -8, inside the head, so the union is one outline.
  const QPainterPath wrench = head.subtracted(jaw).united(handle);
  p.setPen(QPen(kBlack, 2));
  p.setBrush(kSilver);
  p.drawPath(wrench);
  p.setPen(QPen(kGrey, 2));
  // A grey groove down the middle of the handle, drawn after the outline so it lies on top of it.
  p.drawLine(QPointF(0, 0), QPointF(0, 24));
  return image;
}

QImage DrawRadio(int size) {
  QImage image = Blank(size, size);
  QPainter p(&image);
  ScaleTo64(p, size);
  PaintRadio(p);
  return image;
}

QImage DrawProgramIcon(int size) {
  QImage image = Blank(size, size);
  QPainter p(&image);
  ScaleTo64(p, size);
  PaintRadio(p);
  // A flash of lightning across the radio: new firmware going in.
  QPainterPath bolt;
  // The bolt uses the same 64-unit square. It runs from above the body down to the body's bottom
  // edge at y 62, across the display and the keys.
  bolt.moveTo(30, 6);
  bolt.lineTo(12, 36);
  bolt.lineTo(25, 36);
  bolt.lineTo(18, 62);
  bolt.lineTo(42, 28);
  bolt.lineTo(29, 28);
  bolt.lineTo(36, 6);
  bolt.closeSubpath();
  p.setPen(QPen(kBlack, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(kYellow);
  p.drawPath(bolt);
  return image;
}

// One pixmap per size in kIconSizes, each drawn at that size instead of scaled from one picture.
// The desktop can then pick the nearest of the seven.
QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(size)));
  return icon;
}
