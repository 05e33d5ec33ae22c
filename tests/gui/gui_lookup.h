// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the window's commands the way the tests reach them: by the object
// names of its actions.

#include <QAction>
#include <QWidget>

// The window's action with this object name, or null.
QAction* ActionNamed(const QWidget& window, const char* name);

// Carries out the command as its menu item or shortcut would: false when
// there is no such action or it is disabled (the command is then dropped).
bool Trigger(const QWidget& window, const char* name);
