// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Setup: the serial port, the interface in use, the radio's
// IP address, UDP port and passcode, and whether errors stop an operation.
// The dialog edits its own copy of the values; the window takes them back
// only when it ends with OK.

#include <QComboBox>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/gui/host_lookup.h"
#include "app/gui/port_field.h"
#include "links/serial/port_list.h"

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
  // Device paths configured since the program started: each stays in the
  // list, whether or not the machine has such a device now.
  std::vector<std::string> knownPorts;
};

// The serial ports of this machine, asked afresh each time the drop-down opens.
using PortLister = std::function<std::vector<SerialPortInfo>()>;

// Whether a host name leads to an address, asked when OK is pressed.
using HostResolver = std::function<bool(const QString& name)>;

// The port drop-down: it refreshes its list of this machine's ports as it
// opens, and its list is wide enough for the adapters' descriptions.
class PortListBox : public QComboBox {
 public:
  PortListBox(QWidget* parent, std::function<void()> beforePopup);
  void showPopup() override;

 private:
  std::function<void()> beforePopup_;
};

class SetupDialog : public QDialog {
 public:
  SetupDialog(QWidget* parent, SetupValues values, PortLister machinePorts = ListMachineSerialPorts,
              HostResolver resolveHost = HostNameResolves);

  // The values as OK left them (or as they were given, before OK).
  const SetupValues& Values() const { return values_; }
  PortListBox* PortList() const { return portList_; }

  // OK: the port chosen or typed, then every field checked; the dialog
  // stays open at the first field that is refused: a port that names none,
  // an address that is neither four dotted numbers nor a host name, or a
  // number not from 0 to 65535. Last, with Ethernet chosen, a host name is
  // looked up, and refused when it leads nowhere; with the serial port it
  // is kept for later, unused.
  void accept() override;

 private:
  void FillPortList();
  void RefreshMachinePorts();
  // The machine's serial ports, then the device paths configured that it
  // does not list; none that a standard name stands for (/dev/ttyS0 is COM1).
  void AddDevicePorts();
  void AddPortItem(const QString& text, const QString& setting);
  // The item a setting selects: the one that stores it, else the standard
  // name that stands for it, else the first whose text begins with it in any
  // case, else the first.
  int PortItemFor(const QString& comPort) const;
  void ChooseInterface(bool serial);
  bool ReadPort();
  bool ReadAddress();
  bool ReadNumber(QLineEdit* field, const char* what, std::uint32_t& value);
  bool AddressFound();
  // Tells what is refused; the field gets the focus, its text selected.
  void Refuse(QWidget* field, const QString& text);

  SetupValues values_;
  PortLister machinePorts_;
  HostResolver resolveHost_;
  PortListBox* portList_;
  QCheckBox* stopOnErrors_;
  QCheckBox* serial_;
  QCheckBox* ethernet_;
  QLineEdit* ipAddress_;
  QLineEdit* udpPort_;
  QLineEdit* passcode_;
};
