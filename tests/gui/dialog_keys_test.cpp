// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog works from the keyboard: each control has an Alt letter of
// its own within the dialog, and Tab goes through the controls in the order
// the dialog lays them out (top to bottom, left to right, its buttons last).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QTest>

#include "every_dialog.h"

namespace {

// The widget that takes the focus for w (an editable combo box's own field
// gives it to the box, or the box to it).
QWidget* FocusTaker(QWidget* widget) {
  while (widget->focusProxy() != nullptr) widget = widget->focusProxy();
  return widget;
}

bool TakesTab(const QWidget& widget, const QDialog& dialog) {
  return widget.isVisibleTo(&dialog) && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) != 0;
}

// The controls as the layouts place them: a box layout's items in turn, a
// grid's row by row, each from left to right; a widget that takes no focus
// but has a layout of its own (a button box) in its place.
void CollectInLayoutOrder(const QLayout& layout, const QDialog& dialog, QWidgetList& controls) {
  QMap<std::pair<int, int>, QLayoutItem*> byPlace;
  const auto* grid = qobject_cast<const QGridLayout*>(&layout);
  for (int i = 0; i < layout.count(); ++i) {
    int row = 0;
    int column = i;
    if (grid != nullptr) {
      int rowSpan = 0;
      int columnSpan = 0;
      grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
    }
    byPlace.insert({row, column}, layout.itemAt(i));
  }
  for (QLayoutItem* item : byPlace) {
    if (QLayout* inner = item->layout()) {
      CollectInLayoutOrder(*inner, dialog, controls);
    } else if (QWidget* widget = item->widget()) {
      if (TakesTab(*widget, dialog)) {
        if (!controls.contains(FocusTaker(widget))) controls << FocusTaker(widget);
      } else if (widget->layout() != nullptr) {
        CollectInLayoutOrder(*widget->layout(), dialog, controls);
      }
    }
  }
}

QString Named(const QWidget* widget) {
  return widget == nullptr
             ? QStringLiteral("nothing")
             : QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
}

std::string Names(const QWidgetList& widgets) {
  QStringList names;
  for (const QWidget* widget : widgets) names << Named(widget);
  return names.join(QStringLiteral(" -> ")).toStdString();
}

TEST(DialogKeys, TabFollowsTheLayoutOfEveryDialog) {
  for (KnownDialog& known : EveryDialog()) {
    SCOPED_TRACE(known.name);
    QDialog& dialog = *known.dialog;
    dialog.show();
    QWidgetList laidOut;
    ASSERT_NE(dialog.layout(), nullptr);
    CollectInLayoutOrder(*dialog.layout(), dialog, laidOut);
    ASSERT_FALSE(laidOut.isEmpty());
    // From the first control, Tab as a person presses it, once round and back
    // to the first.
    laidOut.front()->setFocus(Qt::TabFocusReason);
    QWidgetList tabbed{FocusTaker(dialog.focusWidget())};
    for (qsizetype step = 0; step < laidOut.size(); ++step) {
      QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
      tabbed << FocusTaker(dialog.focusWidget());
    }
    EXPECT_EQ(Names(tabbed), Names(QWidgetList(laidOut) << laidOut.front()));
  }
}

// The letter that Alt takes to a control, with the control it reaches: a
// button's own, or a label's for its buddy.
struct AltLetter {
  QString letter;  // "Alt+I"
  QWidget* control;
};

QList<AltLetter> AltLetters(QDialog& dialog) {
  QList<AltLetter> letters;
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&dialog)) continue;
    QString text;
    QWidget* control = nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      text = button->text();
      control = button;
    } else if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->buddy() != nullptr) {
      text = label->text();
      control = FocusTaker(label->buddy());
    }
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    if (control != nullptr && !mnemonic.isEmpty()) letters.push_back({mnemonic.toString(), control});
  }
  return letters;
}

TEST(DialogKeys, EveryControlHasAnAltLetterOfItsOwn) {
  for (KnownDialog& known : EveryDialog()) {
    SCOPED_TRACE(known.name);
    QDialog& dialog = *known.dialog;
    dialog.show();
    const QList<AltLetter> letters = AltLetters(dialog);
    QMap<QString, QStringList> controlsByLetter;
    for (const AltLetter& altLetter : letters) controlsByLetter[altLetter.letter] << Named(altLetter.control);
    for (auto it = controlsByLetter.begin(); it != controlsByLetter.end(); ++it)
      EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(", ").toStdString();
    // A field's letter takes the focus to it (a button's would press it).
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    for (const AltLetter& altLetter : letters) {
      if (qobject_cast<QAbstractButton*>(altLetter.control) != nullptr) continue;
      QTest::keySequence(&dialog, QKeySequence(altLetter.letter));
      EXPECT_EQ(FocusTaker(dialog.focusWidget()), altLetter.control) << altLetter.letter.toStdString();
    }
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
      if (!TakesTab(*widget, dialog) || FocusTaker(widget) != widget) continue;
      EXPECT_TRUE(std::any_of(letters.begin(), letters.end(),
                              [widget](const AltLetter& altLetter) { return altLetter.control == widget; }))
          << Named(widget).toStdString() << " has no Alt letter";
    }
  }
}

}  // namespace
