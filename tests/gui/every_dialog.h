// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every dialog and message box of the program, each as a person meets it,
// for the tests that hold for all of them alike: readable in any theme,
// reachable by keys, named for a screen reader.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

struct KnownDialog {
  std::string name;  // for the test's messages
  std::unique_ptr<QDialog> dialog;
};

// Made afresh at each call, not shown yet, with fields filled as the window
// fills them: the Setup dialog, About, the personality question, each
// outcome, the outcome with advice, and the message boxes (a message, the
// identified radio, a question).
std::vector<KnownDialog> EveryDialog();
