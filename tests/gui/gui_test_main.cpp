// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of the window and its dialogs run in one QApplication, offscreen
// unless the environment says otherwise, with the program's grey dialogs.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/gui/dialog_look.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  UseGreyDialogs(app);
  return RUN_ALL_TESTS();
}
