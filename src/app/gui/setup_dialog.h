#pragma once
// "Setup Communications": the serial port, the interface in use, the radio's
// IP address, UDP port and passcode, and whether errors stop an operation.
// The dialog edits its own copy of the values; the window takes them back
// only when it ends with OK.

#include <QComboBox>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;

struct SetupValues {
  std::string comPort;
  bool stopOnErrors = false;
  std::string ipAddress;
  bool ethernet = false;
  std::uint32_t udpPort = 0;
  std::uint32_t passcode = 0;
  bool serial = false;
};

// The device paths of the serial ports this machine has, asked afresh each
// time the drop-down opens.
using PortLister = std::function<std::vector<std::string>()>;
std::vector<std::string> MachineSerialPorts();

// The standard names first, COM1 to COM15.
inline constexpr int kStandardPortCount = 15;

// Which item a port name selects: the first whose text is the name, else the
// first that begins with it in any case, else the first item.
int PortItemFor(const QStringList& items, const QString& comPort);

// The port drop-down: it refreshes its list of this machine's ports as it opens.
class PortListBox : public QComboBox {
 public:
  PortListBox(QWidget* parent, std::function<void()> beforePopup);
  void showPopup() override;

 private:
  std::function<void()> beforePopup_;
};

class SetupDialog : public QDialog {
 public:
  SetupDialog(QWidget* parent, const SetupValues& values, PortLister machinePorts = MachineSerialPorts);

  // The values as OK left them (or as they were given, before OK).
  const SetupValues& Values() const { return values_; }
  PortListBox* PortList() const { return portList_; }

  // OK: the chosen port, then every field checked; the dialog stays open at
  // the first field that is not a number from 0 to 65535.
  void accept() override;

 private:
  void FillPortList();
  void RefreshMachinePorts();
  // The machine's serial ports, then a configured device path it does not list.
  void AddDevicePorts();
  void AddPathItem(const QString& path);
  void ChooseInterface(bool serial);
  bool ReadNumber(QLineEdit* field, const char* what, std::uint32_t& value);

  SetupValues values_;
  PortLister machinePorts_;
  PortListBox* portList_;
  QCheckBox* stopOnErrors_;
  QCheckBox* serial_;
  QCheckBox* ethernet_;
  QLineEdit* ipAddress_;
  QLineEdit* udpPort_;
  QLineEdit* passcode_;
};
