// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/dialog_look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QKeySequence>
#include <QMessageBox>

namespace {

// A window manager's title bar holds the window's icon and its buttons
// (minimise, maximise, close) beside the caption, with some padding.
constexpr int kTitleBarButtonsRoom = 160;

}  // namespace

QString ProgramCaption() { return QString::fromLatin1(kProgramName); }

int CaptionRoom(const QString& caption) {
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  return QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarButtonsRoom;
}

QMessageBox* MakeMessageBox(QWidget* parent, QMessageBox::Icon icon, std::string_view text,
                            QMessageBox::StandardButtons buttons) {
  auto* box = new QMessageBox(icon, ProgramCaption(), WithLineFeeds(text), buttons, parent);
  box->setObjectName(QStringLiteral("message"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  for (QAbstractButton* button : box->buttons()) {
    button->setIcon(QIcon());
    // Qt's own "OK" has no Alt letter where its "&Yes" and "&No" have one.
    if (QKeySequence::mnemonic(button->text()).isEmpty()) button->setText(QLatin1Char('&') + button->text());
  }
  // The box sizes itself to its layout: a row as wide as the caption needs.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(CaptionRoom(box->windowTitle()), 0), grid->rowCount(), 0, 1, grid->columnCount());
  return box;
}

QMessageBox* ShowMessage(QWidget* parent, std::string_view text) {
  QMessageBox* box = MakeMessageBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
  box->open();
  return box;
}

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString WithLineFeeds(std::string_view text) {
  QString result = FromBytes(text);
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  result.remove(QLatin1Char('\r'));
  return result;
}
