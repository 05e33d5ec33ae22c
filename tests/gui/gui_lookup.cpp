// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_lookup.h"

QAction* ActionNamed(const QWidget& window, const char* name) {
  // Only direct children of the window are searched, so same-named actions held by menus or other
  // widgets are not found.
  return window.findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

bool Trigger(const QWidget& window, const char* name) {
  QAction* action = ActionNamed(window, name);
  if (action == nullptr || !action->isEnabled()) return false;
  action->trigger();
  return true;
}
