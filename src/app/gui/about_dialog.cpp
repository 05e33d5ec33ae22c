// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/about_dialog.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/about_links.h"
#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/dialog_units.h"
#include "base/version.h"

namespace {

// Width and height in dialog units. FixDialogSize turns them into pixels for the dialog's own
// font, then grows them wherever the layout needs more room.
constexpr int kAboutWidthUnits = 173;
// One line taller than the original box, for the licence.
constexpr int kAboutHeightUnits = 163;
// Side in pixels of each radio picture. DrawRadio scales its 64-unit drawing by 32/64, so every
// stroke comes out half as wide.
constexpr int kIconSize = 32;

// Plain text, so a string that looks like markup is shown as written and not read as rich text.
// The label belongs to parent through Qt's object tree and is deleted with it.
QLabel* CentredText(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// An address on a button as it reads: an ampersand in it is no Alt letter.
QString Literally(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

// Each call draws a fresh picture. The object name tells the left copy from the right one.
QLabel* Icon(QWidget* parent, const QString& name) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(name);
  icon->setPixmap(QPixmap::fromImage(DrawRadio(kIconSize)));
  return icon;
}

}  // namespace

// The version text goes in with its size, so it need not end in a null character.
QString VersionText() {
  return QStringLiteral("Version %1")
      .arg(QLatin1String(kProgramVersion.data(), static_cast<qsizetype>(kProgramVersion.size())));
}

QString LicenceText() { return QStringLiteral("Free software under the GPL-3.0-or-later, without warranty"); }

// The two literals join into one: the date and time this file was translated. They stay fixed in
// the program until it is built again.
QString BuildText() { return QStringLiteral(__DATE__ ", " __TIME__); }

QUrl SupportMailUrl() {
  return QUrl(QStringLiteral("mailto:%1?subject=%2").arg(QLatin1String(kSupportEmail), QLatin1String(kSupportSubject)));
}

QUrl UpdatesPageUrl() { return QUrl(QString::fromLatin1(kUpdatesPage)); }

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("about"));
  setWindowTitle(ProgramCaption());
  // A modal frame with a caption and no system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  // The object names given to the labels here, and to the buttons below, let a test find each
  // control by name.
  auto* maker = CentredText(this, QStringLiteral("Halvern"));
  maker->setObjectName(QStringLiteral("makerText"));
  QFont makerFont = maker->font();
  makerFont.setBold(true);
  maker->setFont(makerFont);
  auto* product = CentredText(this, QStringLiteral("Varnel ROM Loader"));
  product->setObjectName(QStringLiteral("productText"));
  auto* version = CentredText(this, VersionText());
  version->setObjectName(QStringLiteral("versionText"));
  auto* builtOn = CentredText(this, BuildText());
  builtOn->setObjectName(QStringLiteral("builtOnText"));
  auto* licence = CentredText(this, LicenceText());
  licence->setObjectName(QStringLiteral("licenceText"));

  // Literally doubles each ampersand, so the address reads whole. The single ampersand in the
  // fixed words still gives the button its Alt letter.
  auto* email = new QPushButton(QStringLiteral("&email: %1").arg(Literally(QLatin1String(kSupportEmail))), this);
  email->setObjectName(QStringLiteral("emailButton"));
  // With auto-default off, Enter never opens a mail or a browser just because focus rests on an
  // address button. Close stays the default button.
  email->setAutoDefault(false);
  auto* updates = new QPushButton(QStringLiteral("&Updates: %1").arg(Literally(QLatin1String(kUpdatesPage))), this);
  updates->setObjectName(QStringLiteral("updatesButton"));
  updates->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setDefault(true);

  // A screen reader says what each address button does, beside its words.
  email->setAccessibleDescription(QStringLiteral("Opens a mail to support in the mail program"));
  updates->setAccessibleDescription(QStringLiteral("Opens the page of updates in the browser"));

  // The dialog stays open: each press opens the address again.
  connect(email, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(SupportMailUrl()); });
  connect(updates, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(UpdatesPageUrl()); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  // A row of three cells: the maker's name in the middle column, which takes all spare width, and
  // one radio picture pinned to each top corner.
  auto* top = new QGridLayout;
  top->addWidget(Icon(this, QStringLiteral("iconLeft")), 0, 0, Qt::AlignLeft | Qt::AlignTop);
  top->addWidget(maker, 0, 1);
  top->addWidget(Icon(this, QStringLiteral("iconRight")), 0, 2, Qt::AlignRight | Qt::AlignTop);
  top->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(product);
  layout->addWidget(version);
  layout->addWidget(builtOn);
  layout->addWidget(licence);
  // This stretch takes up the spare height of the fixed-size box, which pushes the address buttons
  // and Close to its bottom.
  layout->addStretch();
  layout->addWidget(email);
  layout->addWidget(updates);
  // The stretches on both sides centre Close at its own width, where it would otherwise fill the
  // whole row.
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  closeRow->addWidget(close);
  closeRow->addStretch();
  layout->addLayout(closeRow);
  // Sizing comes last, once every widget is in the layout, so the layout's minimum size counts
  // them all.
  FixDialogSize(*this, kAboutWidthUnits, kAboutHeightUnits);
}
