// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/result_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/dialog_texts.h"
#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/dialog_units.h"

namespace {

// How an outcome dialog looks: its size in dialog units, whether its text is centred, and whether
// the wrench is shown beside it.
struct OutcomeLook {
  int resourceId;
  int widthUnits;
  int heightUnits;
  bool centred;
  bool wrench;
};

// One row per outcome resource; only the communication failure shows the wrench, and only the two
// successes centre their text.
constexpr OutcomeLook kOutcomeLooks[] = {
    {kDialogCommFailure, 187, 95, false, true},    {kDialogUpdateDone, 187, 47, true, false},
    {kDialogVerifyDone, 187, 47, true, false},     {kDialogNoErrorCheck, 187, 95, false, false},
    {kDialogVerifyFailed, 187, 102, false, false}, {kDialogUpdateFailed, 187, 69, false, false},
};

constexpr int kWrenchSize = 32;

// The search is linear. A resource missing from the table gets 187 by 69 units, left-aligned text
// and no wrench, the same look as a failed update.
OutcomeLook LookOf(int resourceId) {
  for (const OutcomeLook& look : kOutcomeLooks)
    if (look.resourceId == resourceId) return look;
  return {resourceId, 187, 69, false, false};
}

}  // namespace

ResultDialog::ResultDialog(QWidget* parent, int resourceId, std::string_view advice, std::string_view words)
    : QDialog(parent), resourceId_(resourceId) {
  const OutcomeLook look = LookOf(resourceId);
  const DialogText texts = DialogTextOf(resourceId);
  setObjectName(QStringLiteral("outcome%1").arg(resourceId));
  setWindowTitle(ProgramCaption());

  // Words given by the caller replace the resource's own text; empty words fall back to it.
  auto* text = new QLabel(WithLineFeeds(words.empty() ? texts.text : words), this);
  text->setObjectName(QStringLiteral("text"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(look.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  // OK is the default button, so Return closes the dialog by accepting it.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* body = new QHBoxLayout;
  // The wrench is drawn at 32 pixels, left of the text and aligned to its top.
  if (look.wrench) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("wrench"));
    icon->setPixmap(QPixmap::fromImage(DrawWrench(kWrenchSize)));
    icon->setAlignment(Qt::AlignTop);
    body->addWidget(icon);
  }
  // Without advice, the text fills the body. With advice, the advice sits above the text in one
  // column, and the text takes the spare room.
  if (advice.empty()) {
    body->addWidget(text, 1);
  } else {
    auto* adviceLabel = new QLabel(FromBytes(advice), this);
    adviceLabel->setObjectName(QStringLiteral("advice"));
    adviceLabel->setTextFormat(Qt::PlainText);
    adviceLabel->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->addWidget(adviceLabel);
    texts->addWidget(text, 1);
    body->addLayout(texts, 1);
  }
  auto* buttons = new QHBoxLayout;
  // The stretches on both sides keep the single OK button centred.
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  // The body's stretch gives any extra height to the text and keeps the button row at the bottom.
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  // A screen reader tells the outcome as the dialog opens, whatever has the
  // focus, the advice first as the dialog shows it.
  setAccessibleDescription(advice.empty() ? text->text() : FromBytes(advice) + QLatin1Char('\n') + text->text());
  // The size is fixed from the look's dialog units only after the whole layout is built.
  FixDialogSize(*this, look.widthUnits, look.heightUnits);
}
