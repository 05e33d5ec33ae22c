// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialogs that end an operation: the communication failure (113), the
// outcomes of programming and verifying (117, 118, 121, 122) and the one for
// a run with error checking off (120). Each shows its text and an OK button.

#include <QDialog>
#include <string_view>

class ResultDialog : public QDialog {
 public:
  // resourceId: one of the outcome dialogs of dialog_texts.h; advice, when
  // given, comes before its words: text, or the resource's own when empty.
  ResultDialog(QWidget* parent, int resourceId, std::string_view advice = {}, std::string_view text = {});
  int ResourceId() const { return resourceId_; }

 private:
  int resourceId_;
};
