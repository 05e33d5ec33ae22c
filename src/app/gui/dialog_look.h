// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every dialog and message box of the program shares: the program's
// name as its caption, and the colours of the desktop's theme, light, dark or
// high contrast, with no colour of its own that a theme's text could be lost
// on.

#include <QMessageBox>
#include <QString>
#include <string_view>

class QWidget;

// The name of the program file.
inline constexpr const char* kProgramName = "flash-update";

// The caption of every dialog and message box: the program's name, as the
// desktop knows the program, whichever dialog it is; the dialog's own words
// say what it asks or tells.
QString ProgramCaption();

// A message box over parent, not shown yet: the program's name as its
// caption, the box wide enough for the caption beside a window manager's
// title-bar buttons, and its buttons without icons, like every other button
// of the program, each with an Alt letter. It deletes itself when it is
// closed.
QMessageBox* MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, std::string_view text,
                            QMessageBox::StandardButtons buttons);

// The width a window needs for its caption to show whole in a title bar.
int CaptionRoom(const QString& caption);

// Shows text in a message box with an OK button over parent, without waiting
// for it: the operation, its replies and timers go on while it is open.
QMessageBox* ShowMessage(QWidget* parent, std::string_view text);

// The session's texts are bytes; file names in them are UTF-8.
QString FromBytes(std::string_view text);
// Line ends as the program writes them ("\r\n") as the widgets want them.
QString WithLineFeeds(std::string_view text);
