#include "app/gui/personality_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/common/dialog_texts.h"
#include "app/gui/command_ids.h"
#include "app/gui/dialog_look.h"
#include "app/gui/dialog_units.h"

namespace {

constexpr int kWidthUnits = 301;
constexpr int kHeightUnits = 327;
constexpr int kButtonX = 63;
constexpr int kButtonWidth = 173;
constexpr int kPersonalityButtonHeight = 20;
constexpr int kPersonalityButtonY[] = {84, 114, 145, 175, 204, 234};

}  // namespace

PersonalityDialog::PersonalityDialog(QWidget* parent) : QDialog(parent) {
  const DialogText texts = DialogTextOf(kDialogPersonality);
  const DialogUnits units(font());
  setObjectName(QStringLiteral("personality"));
  setWindowTitle(FromBytes(texts.caption));

  auto* label = new QLabel(FromBytes(texts.text), this);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setMargin(units.X(3));
  label->setGeometry(units.Rect(55, 14, 190, 61));

  // In tab order: Cancel first, then the six programs; none is the default.
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  SetControlId(cancel, kControlCancel);
  cancel->setAutoDefault(false);
  cancel->setGeometry(units.Rect(kButtonX, 276, kButtonWidth, 22));
  connect(cancel, &QPushButton::clicked, this, &PersonalityDialog::reject);
  for (int i = 0; i < 6; ++i) {
    auto* button = new QPushButton(QStringLiteral("Radio Personality %1").arg(i + 1), this);
    SetControlId(button, kControlPersonality1 + i);
    button->setAutoDefault(false);
    button->setGeometry(units.Rect(kButtonX, kPersonalityButtonY[i], kButtonWidth, kPersonalityButtonHeight));
    connect(button, &QPushButton::clicked, this, [this, i] { Choose(i + 1); });
  }
  setFixedSize(units.Size(kWidthUnits, kHeightUnits));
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
