// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log view: the current operation's log as the session reports it. It
// can be typed into, but the log is the program's: typing is undone at the
// next append. An append costs time in proportion to the text appended, and
// afterwards the newest line is in view.

#include <QPlainTextEdit>
#include <QString>
#include <string_view>

class LogView : public QPlainTextEdit {
 public:
  explicit LogView(QWidget* parent);

  void Clear();
  void Append(std::string_view text);
  // The log as it was reported, with its own line ends.
  const std::string& Text() const { return log_; }

 private:
  void ShowNewestLine();

  std::string log_;
  // The log as displayed: line feeds only.
  QString shown_;
};
