#pragma once
// "Flash Loader": the product, the version, when this program was built, and
// two buttons that open a mail to support and the updates page.

#include <QDialog>
#include <QUrl>

// "Version 4.07": the version this program shows.
QString VersionText();
// The date and time this program was built: "Aug 13 2008, 08:44:17".
QString BuildText();
// What the two buttons open.
QUrl SupportMailUrl();
QUrl UpdatesPageUrl();

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent);
};
