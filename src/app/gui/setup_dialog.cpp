#include "app/gui/setup_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/dialog_look.h"
#include "app/gui/dialog_units.h"
#include "app/gui/number_field.h"
#include "links/serial/port_list.h"

namespace {

constexpr int kWidthUnits = 246;
constexpr int kHeightUnits = 180;
// Room for a dotted address and for five digits.
constexpr int kAddressFieldUnits = 70;
constexpr int kNumberFieldUnits = 36;

QLabel* Text(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString Unsigned(std::uint32_t value) { return QString::number(value); }

}  // namespace

std::vector<std::string> MachineSerialPorts() {
  std::vector<std::string> paths;
  for (const SerialPortInfo& port : ListSerialPorts()) paths.push_back(port.path);
  return paths;
}

int PortItemFor(const QStringList& items, const QString& comPort) {
  if (comPort.isEmpty()) return 0;
  const int exact = static_cast<int>(items.indexOf(comPort));
  if (exact >= 0) return exact;
  for (int i = 0; i < items.size(); ++i)
    if (items[i].startsWith(comPort, Qt::CaseInsensitive)) return i;
  return 0;
}

PortListBox::PortListBox(QWidget* parent, std::function<void()> beforePopup)
    : QComboBox(parent), beforePopup_(std::move(beforePopup)) {}

void PortListBox::showPopup() {
  beforePopup_();
  QComboBox::showPopup();
}

SetupDialog::SetupDialog(QWidget* parent, const SetupValues& values, PortLister machinePorts)
    : QDialog(parent), values_(values), machinePorts_(std::move(machinePorts)) {
  setObjectName(QStringLiteral("setup"));
  setWindowTitle(QStringLiteral("Setup Communications"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  // Created in tab order: OK has the focus when the dialog opens.
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  portList_ = new PortListBox(this, [this] { RefreshMachinePorts(); });
  portList_->setObjectName(QStringLiteral("portList"));
  portList_->setEditable(true);
  portList_->setInsertPolicy(QComboBox::NoInsert);
  stopOnErrors_ = new QCheckBox(QStringLiteral("Stop On Errors"), this);
  stopOnErrors_->setObjectName(QStringLiteral("stopOnErrorsBox"));
  auto* portHint = Text(this, "Select the serial communications port that you want to use.");
  portHint->setWordWrap(true);
  serial_ = new QCheckBox(QStringLiteral("Serial Port"), this);
  serial_->setObjectName(QStringLiteral("serialBox"));
  ethernet_ = new QCheckBox(QStringLiteral("Ethernet"), this);
  ethernet_->setObjectName(QStringLiteral("ethernetBox"));
  ipAddress_ = new QLineEdit(this);
  ipAddress_->setObjectName(QStringLiteral("ipAddressField"));
  udpPort_ = new QLineEdit(this);
  udpPort_->setObjectName(QStringLiteral("udpPortField"));
  passcode_ = new QLineEdit(this);
  passcode_->setObjectName(QStringLiteral("passcodeField"));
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
  fields->addWidget(Text(this, "IP Address of radio"), 1, 0);
  fields->addWidget(ipAddress_, 1, 1);
  fields->addWidget(Text(this, "Example: 192.168.1.10"), 1, 2);
  fields->addWidget(Text(this, "UDP port of radio"), 2, 0);
  fields->addWidget(udpPort_, 2, 1);
  fields->addWidget(Text(this, "Example: 49220"), 2, 2);
  fields->addWidget(Text(this, "Passcode of radio"), 3, 0);
  fields->addWidget(passcode_, 3, 1);
  fields->addWidget(Text(this, "Example: 12345 (five digits)"), 3, 2);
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
  // Errors stop an operation unless the user says otherwise, every time.
  values_.stopOnErrors = true;
  stopOnErrors_->setChecked(true);
  ipAddress_->setText(FromBytes(values_.ipAddress));
  ethernet_->setChecked(values_.ethernet);
  udpPort_->setText(Unsigned(values_.udpPort));
  passcode_->setText(Unsigned(values_.passcode));
  serial_->setChecked(values_.serial);
  FixDialogSize(*this, kWidthUnits, kHeightUnits);
}

void SetupDialog::FillPortList() {
  portList_->clear();
  for (int n = 1; n <= kStandardPortCount; ++n) portList_->addItem(QStringLiteral("COM%1").arg(n), n);
  AddDevicePorts();
  const QString configured = FromBytes(values_.comPort);
  QStringList items;
  for (int i = 0; i < portList_->count(); ++i) items << portList_->itemText(i);
  portList_->setCurrentIndex(PortItemFor(items, configured));
}

void SetupDialog::RefreshMachinePorts() {
  const QVariant selected = portList_->currentData();
  while (portList_->count() > kStandardPortCount) portList_->removeItem(portList_->count() - 1);
  AddDevicePorts();
  if (selected.typeId() == QMetaType::QString) AddPathItem(selected.toString());
  const int index = portList_->findData(selected);
  portList_->setCurrentIndex(index >= 0 ? index : 0);
}

void SetupDialog::AddDevicePorts() {
  for (const std::string& path : machinePorts_()) AddPathItem(FromBytes(path));
  // A device the settings name but the machine does not list (a symbolic
  // link, a pseudo-terminal) stays choosable.
  const QString configured = FromBytes(values_.comPort);
  if (configured.startsWith(QLatin1Char('/'))) AddPathItem(configured);
}

void SetupDialog::AddPathItem(const QString& path) {
  if (portList_->findData(path) < 0) portList_->addItem(path, path);
}

void SetupDialog::ChooseInterface(bool serial) {
  values_.serial = serial;
  values_.ethernet = !serial;
  serial_->setChecked(values_.serial);
  ethernet_->setChecked(values_.ethernet);
}

bool SetupDialog::ReadNumber(QLineEdit* field, const char* what, std::uint32_t& value) {
  const QByteArray text = field->text().toUtf8();
  const std::optional<std::uint32_t> number = ParseNumberField(std::string_view(text.constData(), text.size()));
  if (number) {
    value = *number;
    return true;
  }
  QMessageBox* box = ShowMessage(
      this, QStringLiteral("Enter a whole number from 0 to %1 for the %2.").arg(kNumberFieldMax).arg(QLatin1String(what))
                .toStdString());
  connect(box, &QMessageBox::finished, field, [field] {
    field->setFocus();
    field->selectAll();
  });
  field->setFocus();
  field->selectAll();
  return false;
}

void SetupDialog::accept() {
  // The port is the chosen item's; what is typed into the box is not read.
  const QVariant port = portList_->currentData();
  if (port.typeId() == QMetaType::Int)
    values_.comPort = QStringLiteral("COM%1").arg(port.toInt()).toStdString();
  else if (port.typeId() == QMetaType::QString)
    values_.comPort = port.toString().toStdString();

  // In this order, stopping at the first field that is refused.
  values_.stopOnErrors = stopOnErrors_->isChecked();
  values_.ipAddress = ipAddress_->text().toStdString();
  values_.ethernet = ethernet_->isChecked();
  if (!ReadNumber(udpPort_, "UDP port of the radio", values_.udpPort)) return;
  if (!ReadNumber(passcode_, "passcode of the radio", values_.passcode)) return;
  values_.serial = serial_->isChecked();
  QDialog::accept();
}
