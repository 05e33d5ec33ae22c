// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of the window and its dialogs run in one QApplication, offscreen
// unless the environment says otherwise, in the style's own colours as the
// program takes the desktop's.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/gui/dialog_look.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  return RUN_ALL_TESTS();
}
