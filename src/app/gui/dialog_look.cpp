#include "app/gui/dialog_look.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

void UseGreyDialogs(QApplication& app) {
  QPalette palette = app.palette();
  const QColor grey = QColor::fromRgb(kDialogBackground);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, grey);
    palette.setColor(group, QPalette::Button, grey);
  }
  palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::black);
  palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::black);
  QApplication::setPalette(palette, "QDialog");
}

QMessageBox* ShowMessage(QWidget* parent, std::string_view text) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromLatin1(kProgramName), WithLineFeeds(text),
                              QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("message"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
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
