// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The extended memory's question: which of the radio's six stored programs
// the file goes to. Every way of closing it other than a personality button
// (Cancel, Escape, the close box) chooses none.

#include <QDialog>

inline constexpr int kNoPersonality = -1;
inline constexpr int kPersonalityCount = 6;

class PersonalityDialog : public QDialog {
 public:
  explicit PersonalityDialog(QWidget* parent);
  // 1 to kPersonalityCount, or kNoPersonality.
  int Selection() const { return selection_; }

  void reject() override;

 private:
  void Choose(int personality);

  int selection_ = kNoPersonality;
};
