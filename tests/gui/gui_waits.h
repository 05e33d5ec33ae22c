// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting in a test of the window: the event loop runs while the test waits
// for something to show, each wait bounded.

#include <QDialog>
#include <QString>
#include <chrono>
#include <functional>

// How long a window or dialog may take to show, even on a loaded machine.
inline constexpr std::chrono::milliseconds kShowBound(5000);

// Runs the event loop until done() holds or bound passes; whether it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

// The visible dialog (of any kind) with this object name, or null.
QDialog* VisibleDialog(const QString& objectName);
// Waits for it up to bound.
QDialog* WaitForDialog(const QString& objectName, std::chrono::milliseconds bound);
// Every visible dialog of the application.
QList<QDialog*> VisibleDialogs();

class QFileDialog;
// Chooses path in an open file dialog, as typing its name and Open would.
void ChooseFile(QFileDialog* dialog, const QString& path);
