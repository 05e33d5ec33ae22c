// SPDX-License-Identifier: GPL-3.0-or-later
// draw-icons DIR: draws the program's icon into DIR as
// flash-update-SIZE.png, one file for each size a desktop asks for. Run by
// the build, so that only the drawing code is kept.

#include <QString>
#include <cstdio>

#include "app/gui/art.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw-icons DIR\n");
    return 64;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  // The icon has no text: drawing it needs no font, and so no application.
  for (const int size : kIconSizes) {
    const QString path = QStringLiteral("%1/flash-update-%2.png").arg(dir).arg(size);
    if (!DrawProgramIcon(size).save(path)) {
      std::fprintf(stderr, "draw-icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
