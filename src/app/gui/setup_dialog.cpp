// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/setup_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/address_field.h"
#include "app/gui/dialog_look.h"
#include "app/gui/dialog_units.h"
#include "app/gui/number_field.h"

namespace {

constexpr int kSetupWidthUnits = 246;
constexpr int kSetupHeightUnits = 180;
// Room for a dotted address and for five digits.
constexpr int kAddressFieldUnits = 70;
constexpr int kNumberFieldUnits = 36;

QLabel* Text(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

constexpr const char* kPortHint = "Select the serial communications &port that you want to use.";

// A field's label: its Alt letter takes the focus to the field, and a
// screen reader names the field by it.
QLabel* FieldLabel(QWidget* parent, const char* text, QWidget* field) {
  QLabel* label = Text(parent, text);
  label->setBuddy(field);
  return label;
}

QString Unsigned(std::uint32_t value) { return QString::number(value); }

constexpr const char* kAddressAdvice =
    "Enter four numbers from 0 to 255 with dots between them, such as 192.168.1.10, or the radio's host name, "
    "for the IP address of the radio.";

// The list's frame, the item's padding and a scroll bar beside the text.
constexpr int kListTextMargin = 48;
// The port box shows this many characters; its list shows them all.
constexpr int kPortBoxCharacters = 24;
// The tty of an adapter's item, whose setting is its by-id name.
constexpr int kTtyRole = Qt::UserRole + 1;

}  // namespace

PortListBox::PortListBox(QWidget* parent, std::function<void()> beforePopup)
    : QComboBox(parent), beforePopup_(std::move(beforePopup)) {}

void PortListBox::showPopup() {
  beforePopup_();
  // The box keeps its width in the dialog; its list opens as wide as the
  // longest adapter's description.
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
  view()->setMinimumWidth(widest + kListTextMargin);
  QComboBox::showPopup();
}

SetupDialog::SetupDialog(QWidget* parent, SetupValues values, PortLister machinePorts, HostResolver resolveHost)
    : QDialog(parent),
      values_(std::move(values)),
      machinePorts_(std::move(machinePorts)),
      resolveHost_(std::move(resolveHost)) {
  setObjectName(QStringLiteral("setup"));
  setWindowTitle(ProgramCaption());
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  // Created in the order of the layout, which Tab follows: the settings top
  // to bottom and left to right, then the buttons. Each control has an Alt
  // letter of its own; a field's is its label's.
  auto* portHint = Text(this, kPortHint);
  portHint->setWordWrap(true);
  serial_ = new QCheckBox(QStringLiteral("&Serial Port"), this);
  serial_->setObjectName(QStringLiteral("serialBox"));
  portList_ = new PortListBox(this, [this] { RefreshMachinePorts(); });
  portList_->setObjectName(QStringLiteral("portList"));
  portList_->setEditable(true);
  portList_->setInsertPolicy(QComboBox::NoInsert);
  portList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  portList_->setMinimumContentsLength(kPortBoxCharacters);
  portHint->setBuddy(portList_);
  ethernet_ = new QCheckBox(QStringLiteral("&Ethernet"), this);
  ethernet_->setObjectName(QStringLiteral("ethernetBox"));
  ipAddress_ = new QLineEdit(this);
  ipAddress_->setObjectName(QStringLiteral("ipAddressField"));
  auto* ipLabel = FieldLabel(this, "&IP Address of radio", ipAddress_);
  auto* ipExample = Text(this, "Example: 192.168.1.10");
  udpPort_ = new QLineEdit(this);
  udpPort_->setObjectName(QStringLiteral("udpPortField"));
  auto* udpLabel = FieldLabel(this, "&UDP port of radio", udpPort_);
  auto* udpExample = Text(this, "Example: 49220");
  passcode_ = new QLineEdit(this);
  passcode_->setObjectName(QStringLiteral("passcodeField"));
  auto* passcodeLabel = FieldLabel(this, "P&asscode of radio", passcode_);
  auto* passcodeExample = Text(this, "Example: 12345 (five digits)");
  stopOnErrors_ = new QCheckBox(QStringLiteral("S&top On Errors"), this);
  stopOnErrors_->setObjectName(QStringLiteral("stopOnErrorsBox"));
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  // OK has the focus when the dialog opens, as when it came first in the
  // tab order: Return or Space there leaves the settings as they are.
  ok->setFocus();
  // What a screen reader says of the fields: the labels' words name them (Qt
  // takes a buddy's), and the examples beside them describe them. The port
  // box's hint labels it and describes it; its field and list, which the
  // reader meets inside it, have short names of their own.
  portList_->setAccessibleDescription(QString::fromLatin1(kPortHint).remove(QLatin1Char('&')));
  portList_->lineEdit()->setAccessibleName(QStringLiteral("Serial port"));
  portList_->view()->setAccessibleName(QStringLiteral("Serial ports"));
  ipAddress_->setAccessibleDescription(ipExample->text());
  udpPort_->setAccessibleDescription(udpExample->text());
  passcode_->setAccessibleDescription(passcodeExample->text());
  const DialogUnits units(font());
  ipAddress_->setMinimumWidth(units.X(kAddressFieldUnits));
  udpPort_->setMinimumWidth(units.X(kNumberFieldUnits));
  passcode_->setMinimumWidth(units.X(kNumberFieldUnits));

  connect(ok, &QPushButton::clicked, this, &SetupDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &SetupDialog::reject);
  // A click on either box makes it the one checked, also when it was already;
  // what was typed elsewhere stays.
  connect(serial_, &QCheckBox::clicked, this, [this] { ChooseInterface(true); });
  connect(ethernet_, &QCheckBox::clicked, this, [this] { ChooseInterface(false); });

  auto* serialRow = new QHBoxLayout;
  serialRow->addWidget(serial_);
  serialRow->addWidget(portList_, 1);
  auto* fields = new QGridLayout;
  fields->addWidget(ethernet_, 0, 0, 1, 3);
  fields->addWidget(ipLabel, 1, 0);
  fields->addWidget(ipAddress_, 1, 1);
  fields->addWidget(ipExample, 1, 2);
  fields->addWidget(udpLabel, 2, 0);
  fields->addWidget(udpPort_, 2, 1);
  fields->addWidget(udpExample, 2, 2);
  fields->addWidget(passcodeLabel, 3, 0);
  fields->addWidget(passcode_, 3, 1);
  fields->addWidget(passcodeExample, 3, 2);
  fields->setColumnStretch(1, 1);
  auto* settings = new QVBoxLayout;
  settings->addWidget(portHint);
  settings->addLayout(serialRow);
  settings->addSpacing(units.Y(6));
  settings->addLayout(fields);
  settings->addSpacing(units.Y(6));
  settings->addWidget(stopOnErrors_);
  settings->addStretch();
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(settings, 1);
  layout->addLayout(buttons);

  FillPortList();
  // The box shows the setting as it stands: OK changes only what the person
  // changed.
  stopOnErrors_->setChecked(values_.stopOnErrors);
  ipAddress_->setText(FromBytes(values_.ipAddress));
  ethernet_->setChecked(values_.ethernet);
  udpPort_->setText(Unsigned(values_.udpPort));
  passcode_->setText(Unsigned(values_.passcode));
  serial_->setChecked(values_.serial);
  FixDialogSize(*this, kSetupWidthUnits, kSetupHeightUnits);
}

void SetupDialog::FillPortList() {
  portList_->clear();
  for (int n = 1; n <= kStandardPortCount; ++n) portList_->addItem(QStringLiteral("COM%1").arg(n), n);
  AddDevicePorts();
  portList_->setCurrentIndex(PortItemFor(FromBytes(values_.comPort)));
}

void SetupDialog::RefreshMachinePorts() {
  const QVariant selected = portList_->currentData();
  // What the person typed stays, whatever the list does meanwhile.
  const QString typed = portList_->currentText();
  const bool edited = typed != portList_->itemText(portList_->currentIndex());
  while (portList_->count() > kStandardPortCount) portList_->removeItem(portList_->count() - 1);
  AddDevicePorts();
  if (selected.typeId() == QMetaType::QString) AddPortItem(selected.toString(), selected.toString());
  const int index = portList_->findData(selected);
  portList_->setCurrentIndex(index >= 0 ? index : 0);
  if (edited) portList_->setEditText(typed);
}

void SetupDialog::AddDevicePorts() {
  for (const SerialPortInfo& port : machinePorts_()) {
    // The adapter's item stands for its tty too: a setting of either selects it.
    const QString setting = FromBytes(PortSetting(port));
    if (StandardPortNumber(port.path) || portList_->findData(setting) >= 0 ||
        portList_->findData(FromBytes(port.path)) >= 0)
      continue;
    portList_->addItem(FromBytes(PortItemText(port)), setting);
    portList_->setItemData(portList_->count() - 1, FromBytes(port.path), kTtyRole);
  }
  // A device the settings named but the machine does not list (a symbolic
  // link, a pseudo-terminal, an adapter unplugged) stays choosable.
  for (const std::string& path : values_.knownPorts) AddPortItem(FromBytes(path), FromBytes(path));
  if (IsDevicePath(values_.comPort)) AddPortItem(FromBytes(values_.comPort), FromBytes(values_.comPort));
}

void SetupDialog::AddPortItem(const QString& text, const QString& setting) {
  if (StandardPortNumber(setting.toStdString()) || portList_->findData(setting) >= 0 ||
      portList_->findData(setting, kTtyRole) >= 0)
    return;
  portList_->addItem(text, setting);
}

int SetupDialog::PortItemFor(const QString& comPort) const {
  if (comPort.isEmpty()) return 0;
  for (const int role : {static_cast<int>(Qt::UserRole), kTtyRole})
    if (const int stored = portList_->findData(comPort, role); stored >= 0) return stored;
  if (const std::optional<int> standard = StandardPortNumber(comPort.toStdString()))
    return portList_->findData(*standard);
  for (int i = 0; i < portList_->count(); ++i)
    if (portList_->itemText(i).startsWith(comPort, Qt::CaseInsensitive)) return i;
  return 0;
}

void SetupDialog::ChooseInterface(bool serial) {
  values_.serial = serial;
  values_.ethernet = !serial;
  serial_->setChecked(values_.serial);
  ethernet_->setChecked(values_.ethernet);
}

bool SetupDialog::ReadPort() {
  const QString text = portList_->currentText();
  const int current = portList_->currentIndex();
  const int listed = text == portList_->itemText(current) ? current : portList_->findText(text, Qt::MatchFixedString);
  if (listed >= 0) {
    const QVariant port = portList_->itemData(listed);
    if (port.typeId() != QMetaType::Int) {
      values_.comPort = port.toString().toStdString();
    } else if (StandardPortNumber(values_.comPort) != port.toInt()) {
      // A setting that names this standard port by its device ("/dev/ttyS0"
      // for COM1) keeps its words: OK changes only what the person changed.
      values_.comPort = QStringLiteral("COM%1").arg(port.toInt()).toStdString();
    }
    return true;
  }
  const QByteArray typed = text.toUtf8();
  if (const std::optional<std::string> port = ParsePortField(std::string_view(typed.constData(), typed.size()))) {
    values_.comPort = *port;
    return true;
  }
  Refuse(portList_, QStringLiteral("Enter COM1 to COM%1, or a device path such as /dev/ttyUSB0, for the serial port.")
                        .arg(kStandardPortCount));
  return false;
}

bool SetupDialog::ReadAddress() {
  const QString address = ipAddress_->text().trimmed();
  const QByteArray typed = address.toUtf8();
  if (ReadAddressForm(std::string_view(typed.constData(), typed.size())) == AddressForm::Refused) {
    Refuse(ipAddress_, QString::fromLatin1(kAddressAdvice));
    return false;
  }
  values_.ipAddress = address.toStdString();
  return true;
}

bool SetupDialog::AddressFound() {
  const QString address = FromBytes(values_.ipAddress);
  if (!ethernet_->isChecked() || ReadAddressForm(values_.ipAddress) != AddressForm::HostName || resolveHost_(address))
    return true;
  Refuse(ipAddress_, QStringLiteral("No address is found for %1. %2").arg(address, QLatin1String(kAddressAdvice)));
  return false;
}

bool SetupDialog::ReadNumber(QLineEdit* field, const char* what, std::uint32_t& value) {
  const QByteArray text = field->text().toUtf8();
  const std::optional<std::uint32_t> number = ParseNumberField(std::string_view(text.constData(), text.size()));
  if (number) {
    value = *number;
    return true;
  }
  Refuse(field,
         QStringLiteral("Enter a whole number from 0 to %1 for the %2.").arg(kNumberFieldMax).arg(QLatin1String(what)));
  return false;
}

void SetupDialog::Refuse(QWidget* field, const QString& text) {
  const auto focus = [field] {
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    if (auto* box = qobject_cast<QComboBox*>(field); box && box->lineEdit()) box->lineEdit()->selectAll();
  };
  QMessageBox* box = ShowMessage(this, text.toStdString());
  connect(box, &QMessageBox::finished, field, focus);
  focus();
}

void SetupDialog::accept() {
  // In this order, stopping at the first field that is refused.
  if (!ReadPort()) return;
  values_.stopOnErrors = stopOnErrors_->isChecked();
  if (!ReadAddress()) return;
  values_.ethernet = ethernet_->isChecked();
  if (!ReadNumber(udpPort_, "UDP port of the radio", values_.udpPort)) return;
  if (!ReadNumber(passcode_, "passcode of the radio", values_.passcode)) return;
  values_.serial = serial_->isChecked();
  // The slow check last, once nothing else can keep the dialog open.
  if (!AddressFound()) return;
  QDialog::accept();
}
