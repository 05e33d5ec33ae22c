// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: the product, the version, when this program was built, and
// two buttons that open a mail to support and the updates page.

#include <QDialog>
#include <QUrl>

// "Version 4.07": the version this program shows.
QString VersionText();
// The date and time this program was built: "Aug 13 2008, 08:44:17".
QString BuildText();
// The licence in a line, as --version names it.
QString LicenceText();
// What the two buttons open.
QUrl SupportMailUrl();
QUrl UpdatesPageUrl();

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent);
};
