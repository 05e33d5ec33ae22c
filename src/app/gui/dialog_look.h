#pragma once
// What every dialog and message box of the program shares: the light grey
// background with black text, and the program's name as the caption of a
// message box.

#include <QString>
#include <string_view>

class QApplication;
class QWidget;
class QMessageBox;

// The caption of every message box: the name of the program file.
inline constexpr const char* kProgramName = "flash-update";

inline constexpr unsigned kDialogBackground = 0xC0C0C0;

// Every dialog of the application, message boxes and the file dialog
// included, from now on.
void UseGreyDialogs(QApplication& app);

// Shows text in a message box with an OK button over parent, without waiting
// for it: the operation, its replies and timers go on while it is open. The
// box deletes itself when it is closed.
QMessageBox* ShowMessage(QWidget* parent, std::string_view text);

// The session's texts are bytes; file names in them are UTF-8.
QString FromBytes(std::string_view text);
// Line ends as the program writes them ("\r\n") as the widgets want them.
QString WithLineFeeds(std::string_view text);
