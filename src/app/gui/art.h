// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's pictures, drawn by code rather than kept as files: the splash
// picture of the main window, the grey wrench of the failure dialog, the
// radio of the About dialog and the program's icon. The build draws the icon
// into PNG files for the desktop as well.

#include <QIcon>
#include <QImage>

inline constexpr int kSplashWidth = 384;
inline constexpr int kSplashHeight = 288;

// The product's name and the maker's name on a plain ground.
QImage DrawSplash();
// Square pictures of any size.
QImage DrawWrench(int size);
QImage DrawRadio(int size);
QImage DrawProgramIcon(int size);

// The program's icon at the sizes a desktop asks for.
QIcon ProgramIcon();

// The sizes of the icon installed for the desktop.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
