// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/personality_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/dialog_texts.h"
#include "app/gui/dialog_look.h"
#include "app/gui/dialog_units.h"

namespace {

constexpr int kPersonalityWidthUnits = 301;
constexpr int kPersonalityHeightUnits = 327;
constexpr int kQuestionWidth = 190;
constexpr int kQuestionHeight = 61;
constexpr int kButtonWidth = 173;
constexpr int kPersonalityButtonHeight = 20;
constexpr int kCancelHeight = 22;
// Cancel stands apart from the six programs, so it is not pressed for one.
constexpr int kButtonGap = 10;
constexpr int kCancelGap = 22;

QPushButton* Button(QWidget* parent, const QString& text, const QString& name, const DialogUnits& units,
                    int heightUnits) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // Return must not choose a program for the user: no button is the default.
  button->setAutoDefault(false);
  button->setFixedSize(units.Size(kButtonWidth, heightUnits));
  return button;
}

}  // namespace

PersonalityDialog::PersonalityDialog(QWidget* parent) : QDialog(parent) {
  const DialogText texts = DialogTextOf(kDialogPersonality);
  const DialogUnits units(font());
  setObjectName(QStringLiteral("personality"));
  setWindowTitle(ProgramCaption());

  auto* question = new QLabel(FromBytes(texts.text), this);
  question->setObjectName(QStringLiteral("question"));
  question->setTextFormat(Qt::PlainText);
  question->setWordWrap(true);
  question->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  question->setMargin(units.X(3));
  question->setFixedWidth(units.X(kQuestionWidth));
  question->setMinimumHeight(units.Y(kQuestionHeight));

  // A screen reader asks the question as the dialog opens.
  setAccessibleDescription(question->text());

  // Cancel comes first in the tab order, then the six programs.
  auto* cancel = Button(this, QStringLiteral("&Cancel"), QStringLiteral("cancelButton"), units, kCancelHeight);
  connect(cancel, &QPushButton::clicked, this, &PersonalityDialog::reject);
  auto* programs = new QVBoxLayout;
  programs->setSpacing(units.Y(kButtonGap));
  QWidget* previous = cancel;
  for (int n = 1; n <= kPersonalityCount; ++n) {
    auto* button = Button(this, QStringLiteral("Radio Personality &%1").arg(n),
                          QStringLiteral("personality%1Button").arg(n), units, kPersonalityButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, n] { Choose(n); });
    programs->addWidget(button, 0, Qt::AlignHCenter);
    setTabOrder(previous, button);
    previous = button;
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question, 0, Qt::AlignHCenter);
  layout->addSpacing(units.Y(kButtonGap));
  layout->addLayout(programs);
  layout->addSpacing(units.Y(kCancelGap));
  layout->addStretch();
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  FixDialogSize(*this, kPersonalityWidthUnits, kPersonalityHeightUnits);
}

void PersonalityDialog::Choose(int personality) {
  // Closed the way Cancel closes it: only the selection tells them apart.
  selection_ = personality;
  QDialog::reject();
}

void PersonalityDialog::reject() {
  selection_ = kNoPersonality;
  QDialog::reject();
}
