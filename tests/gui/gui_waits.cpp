// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_waits.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  // The bound is narrowed to int milliseconds for QTest::qWaitFor, which processes events between
  // checks of done.
  return QTest::qWaitFor(done, static_cast<int>(bound.count()));
}

QList<QDialog*> VisibleDialogs() {
  QList<QDialog*> dialogs;
  // Dialogs are windows, so they count as top-level widgets even when they have a parent; hidden
  // ones are skipped.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible()) dialogs << dialog;
  return dialogs;
}

QDialog* VisibleDialog(const QString& objectName) {
  for (QDialog* dialog : VisibleDialogs())
    if (dialog->objectName() == objectName) return dialog;
  return nullptr;
}

QDialog* WaitForDialog(const QString& objectName, std::chrono::milliseconds bound) {
  QDialog* found = nullptr;
  // The predicate assigns found, so the last check's result is returned: null when the bound
  // passed before the dialog showed.
  WaitUntil([&] { return (found = VisibleDialog(objectName)) != nullptr; }, bound);
  return found;
}

void ChooseFile(QFileDialog* dialog, const QString& path) {
  dialog->selectFile(path);
  static_cast<QDialog*>(dialog)->accept();
}
