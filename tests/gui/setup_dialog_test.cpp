// SPDX-License-Identifier: GPL-3.0-or-later
// The Setup dialog: which port it selects, its number fields,
// and what OK and Cancel leave in the settings.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/gui/address_field.h"
#include "app/gui/main_window.h"
#include "app/gui/number_field.h"
#include "app/gui/port_field.h"
#include "app/gui/setup_dialog.h"
#include "gui_lookup.h"
#include "gui_waits.h"
#include "support/fake_system.h"
#include "support/temp_files.h"

namespace {

TEST(NumberField, TakesAnUnsignedDecimalWithBlanksAroundAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"0", 0u},
      {"00", 0u},
      {"49152", 49152u},
      {" \t7\t ", 7u},
      {"65535", 65535u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      // Only the first 31 characters are read.
      {std::string(30, ' ') + "12", 1u},
      {std::string(31, ' ') + "12", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUnsignedField(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(ParseNumberField("65535"), 65535u);
  EXPECT_EQ(ParseNumberField("65536"), std::nullopt);
}

TEST(PortField, TakesAStandardNameOrADevicePath) {
  const struct {
    std::string text;
    std::optional<std::string> port;
  } cases[] = {
      {"COM1", "COM1"},
      {" com4\t", "COM4"},
      {"COM05", "COM5"},
      {"COM15", "COM15"},
      {"/dev/ttyUSB3", "/dev/ttyUSB3"},
      {" /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 ",
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
      {"./radio", "./radio"},
      {"../radio", "../radio"},
      {"COM16", std::nullopt},  // no standard port has that name
      {"COM0", std::nullopt},
      {"COM", std::nullopt},
      {"COM-1", std::nullopt},
      {"ttyUSB3", std::nullopt},
      {"LPT1", std::nullopt},
      {"/dev/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePortField(c.text), c.port) << '"' << c.text << '"';
}

// The device that a standard name opens, and no other, is known by it.
TEST(PortField, StandardUartsAreKnownByTheirStandardNames) {
  const struct {
    std::string path;
    std::optional<int> number;
  } cases[] = {
      {"/dev/ttyS0", 1},
      {"/dev/ttyS14", 15},
      {"/dev/ttyS15", std::nullopt},
      {"/dev/ttyS01", std::nullopt},
      {"/dev/ttyUSB0", std::nullopt},
      {"ttyS0", std::nullopt},
      {"COM1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardPortNumber(c.path), c.number) << c.path;
}

TEST(AddressField, TakesFourDottedNumbersOrAHostName) {
  const struct {
    std::string text;
    AddressForm form;
  } cases[] = {
      {"192.168.1.10", AddressForm::Dotted},
      {" 10.0.0.1\t", AddressForm::Dotted},
      {"0.0.0.0", AddressForm::Dotted},
      {"255.255.255.255", AddressForm::Dotted},
      {"radio.local", AddressForm::HostName},
      {"radio.local.", AddressForm::HostName},
      {"localhost", AddressForm::HostName},
      {"shack_radio-2", AddressForm::HostName},
      // The resolver would read these as addresses other than they look.
      {"192.168.1", AddressForm::Refused},
      {"010.1.1.1", AddressForm::Refused},
      {"0x7f.1", AddressForm::Refused},
      {"1", AddressForm::Refused},
      // Neither an address nor a name.
      {"300.1.1.1", AddressForm::Refused},
      {"1.2.3.4.5", AddressForm::Refused},
      {"192.168.1.", AddressForm::Refused},
      {"1..2.3", AddressForm::Refused},
      {"radio..local", AddressForm::Refused},
      {"-radio", AddressForm::Refused},
      {"radio-.local", AddressForm::Refused},
      {"my radio", AddressForm::Refused},
      {"2001:db8::1", AddressForm::Refused},  // the link speaks IPv4
      {"", AddressForm::Refused},
      {std::string(64, 'a') + ".lan", AddressForm::Refused},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAddressForm(c.text), c.form) << '"' << c.text << '"';
}

// A port the machine lists, known by its path only.
SerialPortInfo PortAt(std::string path) {
  SerialPortInfo port;
  port.path = std::move(path);
  return port;
}

PortLister PortsAt(std::vector<std::string> paths) {
  return [paths = std::move(paths)] {
    std::vector<SerialPortInfo> ports;
    ports.reserve(paths.size());
    for (const std::string& path : paths) ports.push_back(PortAt(path));
    return ports;
  };
}

constexpr const char* kByIdPort = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

SerialPortInfo FtdiAdapter() {
  return SerialPortInfo{.path = "/dev/ttyUSB1",
                        .byIdPath = kByIdPort,
                        .driver = "ftdi_sio",
                        .vendorId = "0403",
                        .productId = "6001",
                        .manufacturer = "FTDI",
                        .product = "FT232R USB UART",
                        .serial = "A50285BI"};
}

TEST(SetupDialog, SelectsThePortItemThatTheSettingNames) {
  struct Case {
    std::string comPort;
    QString selected;
  };
  const QString ftdi = QString::fromUtf8(PortItemText(FtdiAdapter()));
  const Case cases[] = {
      {"COM3", "COM3"},
      {"com3", "COM3"},
      {"COM16", "COM1"},
      {"LPT1", "COM1"},
      {"", "COM1"},
      {"COM", "COM1"},
      {"COM1", "COM1"},
      {"COM15", "COM15"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      // A standard UART by its device.
      {"/dev/ttyS2", "COM3"},
      // A device the machine does not list stays the choice.
      {"/tmp/radio", "/tmp/radio"},
      // An adapter by its stable name or by its tty.
      {kByIdPort, ftdi},
      {"/dev/ttyUSB1", ftdi},
  };
  for (const Case& c : cases) {
    SetupValues values;
    values.comPort = c.comPort;
    SetupDialog dialog(nullptr, values, [] {
      return std::vector<SerialPortInfo>{PortAt("/dev/ttyUSB0"), FtdiAdapter(), PortAt("/dev/ttyS0")};
    });
    EXPECT_EQ(dialog.PortList()->currentText(), c.selected) << c.comPort;
    EXPECT_EQ(dialog.PortList()->itemText(0), QStringLiteral("COM1"));
    EXPECT_EQ(dialog.PortList()->itemText(14), QStringLiteral("COM15"));
    EXPECT_EQ(dialog.PortList()->itemText(15), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(dialog.PortList()->itemText(16), ftdi);
  }
}

// A standard UART is listed once, as its standard name, however it reaches
// the list (the machine's ports, the paths configured, the setting), and a
// setting that names it by its device keeps its words through OK; another
// standard port chosen is stored by its name.
TEST(SetupDialog, ListsNoPortTwice) {
  for (const bool chooseAnother : {false, true}) {
    SetupValues values;
    values.comPort = "/dev/ttyS0";
    values.knownPorts = {"/dev/ttyS1", "/tmp/radio"};
    SetupDialog dialog(nullptr, values, PortsAt({"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS3", "/dev/ttyS20"}));
    QStringList items;
    for (int i = 0; i < dialog.PortList()->count(); ++i) items << dialog.PortList()->itemText(i);
    EXPECT_EQ(items.mid(kStandardPortCount), (QStringList{"/dev/ttyUSB0", "/dev/ttyS20", "/tmp/radio"}));
    EXPECT_EQ(dialog.PortList()->currentText(), QStringLiteral("COM1"));
    dialog.PortList()->showPopup();
    dialog.PortList()->hidePopup();
    EXPECT_EQ(dialog.PortList()->count(), items.size());
    if (chooseAnother) dialog.PortList()->setCurrentIndex(3);
    dialog.accept();
    EXPECT_EQ(dialog.Values().comPort, chooseAnother ? "COM4" : "/dev/ttyS0");
  }
}

TEST(SetupDialog, RefreshesTheMachinesPortsWhenTheListOpens) {
  std::vector<std::string> paths{"/dev/ttyUSB0"};
  SetupValues values;
  values.comPort = "/dev/ttyUSB0";
  SetupDialog dialog(nullptr, values, [&] { return PortsAt(paths)(); });
  EXPECT_EQ(dialog.PortList()->count(), kStandardPortCount + 1);
  paths = {"/dev/ttyACM0", "/dev/ttyUSB0"};
  dialog.PortList()->showPopup();
  dialog.PortList()->hidePopup();
  EXPECT_EQ(dialog.PortList()->count(), kStandardPortCount + 2);
  EXPECT_EQ(dialog.PortList()->itemText(kStandardPortCount), QStringLiteral("/dev/ttyACM0"));
  EXPECT_EQ(dialog.PortList()->currentText(), QStringLiteral("/dev/ttyUSB0"));
  // What was typed survives a refresh.
  dialog.PortList()->setEditText(QStringLiteral("/dev/ttyUSB3"));
  dialog.PortList()->showPopup();
  dialog.PortList()->hidePopup();
  EXPECT_EQ(dialog.PortList()->currentText(), QStringLiteral("/dev/ttyUSB3"));
}

// OK takes an address only in a form the link reads as it looks; a host name
// only when it leads somewhere, and that is asked last, and only with Ethernet
// chosen. A refusal names the field and leaves the focus in it.
TEST(SetupDialog, RefusesAnAddressThatIsNeitherFourDottedNumbersNorAHostNameFound) {
  struct Case {
    QString typed;
    bool ethernet;
    QString udpPort;
    const char* refusal;  // the start of the message, or null when OK closes
    std::string stored;
    int lookups;
  };
  const char* const kForm = "Enter four numbers from 0 to 255";
  const char* const kNotFound = "No address is found for nowhere.lan. Enter four numbers";
  const Case cases[] = {
      {"192.168.1", true, "49152", kForm, "", 0},
      {"300.1.1.1", true, "49152", kForm, "", 0},
      {"1.2.3.4.5", true, "49152", kForm, "", 0},
      {"", true, "49152", kForm, "", 0},
      // Wrong whichever interface is chosen: it would be wrong once chosen.
      {"192.168.1", false, "49152", kForm, "", 0},
      {" 10.1.2.3 ", true, "49152", nullptr, "10.1.2.3", 0},
      {"radio.local", true, "49152", nullptr, "radio.local", 1},
      {"nowhere.lan", true, "49152", kNotFound, "", 1},
      // Not looked up while unused, nor before the other fields are right.
      {"nowhere.lan", false, "49152", nullptr, "nowhere.lan", 0},
      {"nowhere.lan", true, "x", "Enter a whole number", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString() + (c.ethernet ? " over Ethernet" : " over the serial port"));
    SetupValues values;
    values.comPort = "COM1";
    values.ethernet = c.ethernet;
    values.serial = !c.ethernet;
    int lookups = 0;
    SetupDialog dialog(nullptr, values, PortsAt({}), [&lookups](const QString& name) {
      ++lookups;
      return name == QStringLiteral("radio.local");
    });
    dialog.show();
    auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("ipAddressField"));
    ASSERT_NE(address, nullptr);
    address->setText(c.typed);
    dialog.findChild<QLineEdit*>(QStringLiteral("udpPortField"))->setText(c.udpPort);
    dialog.accept();
    EXPECT_EQ(lookups, c.lookups);
    auto* message = dialog.findChild<QMessageBox*>(QStringLiteral("message"));
    EXPECT_EQ(dialog.isVisible(), c.refusal != nullptr);
    EXPECT_EQ(message != nullptr, c.refusal != nullptr);
    if (c.refusal == nullptr) {
      EXPECT_EQ(dialog.Values().ipAddress, c.stored);
      continue;
    }
    if (message == nullptr) continue;
    EXPECT_TRUE(message->text().startsWith(QLatin1String(c.refusal))) << message->text().toStdString();
    if (QLatin1String(c.refusal) != QLatin1String("Enter a whole number")) {
      EXPECT_TRUE(message->text().endsWith(QLatin1String("for the IP address of the radio.")));
      EXPECT_EQ(dialog.focusWidget(), address);
    }
  }
}

// The dialog as the window runs it: settings copied in, and back on OK.
class SetupThroughWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + comPort_ +
                                 "\r\nSTOP ON ERRORS=1\r\n[ETHERNET INTERFACE]\r\n"
                                 "IP ADDRESS=10.1.2.3\r\nUDP PORT=" +
                                 udpPort_ + "\r\nPASSCODE=4321\r\n");
    window_ = std::make_unique<MainWindow>(MainWindow::Files{dir_.path() / "update.ini", dir_ / "comms.txt"});
    window_->SetPortLister(PortsAt({"/dev/ttyUSB0"}));
    window_->show();
    before_ = window_->CurrentSettings();
    OpenSetup();
  }

  void OpenSetup() {
    ASSERT_TRUE(Trigger(*window_, "setupAction"));
    dialog_ = static_cast<SetupDialog*>(WaitForDialog(QStringLiteral("setup"), kShowBound));
    ASSERT_NE(dialog_, nullptr);
  }

  QStringList PortItems() const {
    QStringList items;
    for (int i = 0; i < dialog_->PortList()->count(); ++i) items << dialog_->PortList()->itemText(i);
    return items;
  }

  // The dialog's field of this object name; the test fails without it.
  template <typename T>
  T* Control(const char* name) {
    T* control = dialog_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  bool VerifyEnabled() const { return ActionNamed(*window_, "verifyProgramAction")->isEnabled(); }
  bool StopOnErrorsChecked() const { return ActionNamed(*window_, "stopOnErrorsAction")->isChecked(); }

  // OK pressed: whether the dialog closed, and the message box it showed if not.
  bool PressOk(QString* message = nullptr) {
    dialog_->accept();
    if (!dialog_->isVisible()) return true;
    const QList<QDialog*> boxes = VisibleDialogs();
    int count = 0;
    for (QDialog* box : boxes)
      if (box->objectName() == QStringLiteral("message")) {
        ++count;
        if (message != nullptr) *message = static_cast<QMessageBox*>(box)->text();
        box->close();
      }
    EXPECT_EQ(count, 1) << "a refused field is reported once";
    return false;
  }

  std::string comPort_ = "COM3";
  std::string udpPort_ = "49152";
  TempDir dir_;
  std::unique_ptr<MainWindow> window_;
  Settings before_;
  SetupDialog* dialog_ = nullptr;
};

TEST_F(SetupThroughWindow, OpensWithTheSettingsOfTheWindow) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("flash-update"));
  // OK has the focus, though it comes last in the tab order.
  EXPECT_EQ(dialog_->focusWidget(), Control<QPushButton>("okButton"));
  EXPECT_EQ(dialog_->PortList()->currentText(), QStringLiteral("COM3"));
  EXPECT_EQ(Control<QLineEdit>("ipAddressField")->text(), QStringLiteral("10.1.2.3"));
  EXPECT_EQ(Control<QLineEdit>("udpPortField")->text(), QStringLiteral("49152"));
  EXPECT_EQ(Control<QLineEdit>("passcodeField")->text(), QStringLiteral("4321"));
  EXPECT_TRUE(Control<QCheckBox>("serialBox")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("ethernetBox")->isChecked());
}

// The Stop On Errors box shows the setting as it stands, and OK changes it
// only when the box was changed: a hand-edited 2 stays 2, and a setting
// without the key (every answer checked) opens ticked.
TEST_F(SetupThroughWindow, StopOnErrorsShowsTheSettingAndOkChangesOnlyWhatWasChanged) {
  struct Case {
    const char* stored;  // STOP ON ERRORS in update.ini; null: no key
    bool ticked;         // as the box opens
    bool tick;           // as OK finds it
    std::int32_t after;
  };
  const Case cases[] = {
      {"1", false, false, 1}, {"1", false, true, 0}, {"0", true, true, 0},
      {"0", true, false, 1},  {"2", true, true, 2},  {nullptr, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored ? c.stored : "no key") + (c.tick ? ", ticked" : ", unticked"));
    dialog_->reject();
    dir_.Write("update.ini", std::string("[SERIAL INTERFACE]\r\n") +
                                 (c.stored ? std::string("STOP ON ERRORS=") + c.stored + "\r\n" : ""));
    window_ = std::make_unique<MainWindow>(MainWindow::Files{dir_.path() / "update.ini", dir_ / "comms.txt"});
    window_->show();
    OpenSetup();
    auto* box = Control<QCheckBox>("stopOnErrorsBox");
    EXPECT_EQ(box->isChecked(), c.ticked);
    box->setChecked(c.tick);
    ASSERT_TRUE(PressOk());
    EXPECT_EQ(window_->CurrentSettings().stopOnErrors, c.after);
    // The menu follows at once.
    EXPECT_EQ(VerifyEnabled(), c.after == 0);
    EXPECT_EQ(StopOnErrorsChecked(), c.after != 1);
  }
}

TEST_F(SetupThroughWindow, OkTakesEveryFieldAndTheChosenInterface) {
  dialog_->PortList()->setCurrentIndex(6);
  // A name that every machine's resolver finds.
  Control<QLineEdit>("ipAddressField")->setText(QStringLiteral("localhost"));
  Control<QLineEdit>("udpPortField")->setText(QStringLiteral(" 65535 "));
  Control<QLineEdit>("passcodeField")->setText(QStringLiteral("0"));
  Control<QCheckBox>("ethernetBox")->click();
  EXPECT_FALSE(Control<QCheckBox>("serialBox")->isChecked());
  // A click on the checked box keeps it checked; the fields keep their text.
  Control<QCheckBox>("ethernetBox")->click();
  EXPECT_TRUE(Control<QCheckBox>("ethernetBox")->isChecked());
  EXPECT_EQ(Control<QLineEdit>("ipAddressField")->text(), QStringLiteral("localhost"));
  ASSERT_TRUE(PressOk());
  const Settings& after = window_->CurrentSettings();
  EXPECT_EQ(after.comPort, "COM7");
  EXPECT_EQ(after.ipAddress, "localhost");
  EXPECT_EQ(after.udpPort, 65535);
  EXPECT_EQ(after.passcode, 0);
  EXPECT_EQ(after.activeInterface, LinkKind::Udp);
}

TEST_F(SetupThroughWindow, CancelAfterEditsChangesNothing) {
  dialog_->PortList()->setCurrentIndex(9);
  Control<QCheckBox>("stopOnErrorsBox")->setChecked(false);
  Control<QLineEdit>("ipAddressField")->setText(QStringLiteral("10.9.9.9"));
  Control<QLineEdit>("udpPortField")->setText(QStringLiteral("1000"));
  Control<QLineEdit>("passcodeField")->setText(QStringLiteral("1"));
  Control<QCheckBox>("ethernetBox")->click();
  dialog_->reject();
  EXPECT_TRUE(window_->CurrentSettings() == before_);
  EXPECT_FALSE(VerifyEnabled());
  EXPECT_FALSE(StopOnErrorsChecked());
}

TEST_F(SetupThroughWindow, NumberFieldsOutsideTheirRangeKeepTheDialogOpen) {
  struct Case {
    QString udpPort;
    QString passcode;
    const char* refused;  // the field named, or null when OK closes
  };
  const Case cases[] = {
      {"65536", "1", "UDP port"},
      {"-1", "1", "UDP port"},
      {"", "1", "UDP port"},
      {"1", "65536", "passcode"},
      {"1", "", "passcode"},
      {"1", "x", "passcode"},
      // The UDP port is checked first.
      {"", "", "UDP port"},
      {"\t65535 ", "65535", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.udpPort.toStdString() + " / " + c.passcode.toStdString());
    auto* udp = Control<QLineEdit>("udpPortField");
    auto* passcode = Control<QLineEdit>("passcodeField");
    udp->setText(c.udpPort);
    passcode->setText(c.passcode);
    QString message;
    const bool closed = PressOk(&message);
    EXPECT_EQ(closed, c.refused == nullptr);
    if (c.refused == nullptr) break;
    EXPECT_TRUE(message.contains(QLatin1String(c.refused))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("0 to 65535"))) << message.toStdString();
    EXPECT_EQ(dialog_->focusWidget() == udp, QString::fromLatin1(c.refused) == "UDP port");
  }
  EXPECT_EQ(window_->CurrentSettings().udpPort, 65535);
}

class SetupWithHandEditedPort : public SetupThroughWindow {
 protected:
  void SetUp() override {
    udpPort_ = "-1";
    SetupThroughWindow::SetUp();
  }
};

TEST_F(SetupWithHandEditedPort, MinusOneShowsAsItsUnsignedValueAndIsRefused) {
  EXPECT_EQ(Control<QLineEdit>("udpPortField")->text(), QStringLiteral("4294967295"));
  EXPECT_FALSE(PressOk());
  Control<QLineEdit>("udpPortField")->setText(QStringLiteral("49152"));
  EXPECT_TRUE(PressOk());
  EXPECT_EQ(window_->CurrentSettings().udpPort, 49152);
}

// What is typed into the port box is taken when it names a port, and
// refused, once and by the field's name, when it does not.
TEST_F(SetupThroughWindow, TypedPortIsTakenWhenItNamesOne) {
  const struct {
    QString typed;
    const char* port;  // null: refused
  } cases[] = {
      {"/dev/ttyUSB3", "/dev/ttyUSB3"},
      {" com4 ", "COM4"},
      {"COM7", "COM7"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"ttyUSB3", nullptr},
      {"COM16", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    if (!dialog_) OpenSetup();
    dialog_->PortList()->setEditText(c.typed);
    QString message;
    const bool closed = PressOk(&message);
    EXPECT_EQ(closed, c.port != nullptr);
    if (c.port != nullptr) {
      EXPECT_EQ(window_->CurrentSettings().comPort, c.port);
      dialog_ = nullptr;
      continue;
    }
    EXPECT_EQ(message,
              QStringLiteral("Enter COM1 to COM15, or a device path such as /dev/ttyUSB0, for the serial port."));
    EXPECT_TRUE(dialog_->focusWidget() == dialog_->PortList() ||
                dialog_->focusWidget() == dialog_->PortList()->lineEdit());
  }
  EXPECT_EQ(window_->CurrentSettings().comPort, "/dev/ttyUSB0");
}

// A device path once configured stays in the list for the rest of the run,
// whatever is chosen after it and whether or not the machine lists it.
TEST_F(SetupThroughWindow, EveryPathConfiguredStaysInTheList) {
  dialog_->PortList()->setEditText(QStringLiteral("/tmp/radio-a"));
  ASSERT_TRUE(PressOk());
  OpenSetup();
  dialog_->PortList()->setEditText(QStringLiteral("/tmp/radio-b"));
  ASSERT_TRUE(PressOk());
  OpenSetup();
  dialog_->PortList()->setCurrentIndex(4);
  ASSERT_TRUE(PressOk());
  EXPECT_EQ(window_->CurrentSettings().comPort, "COM5");
  OpenSetup();
  EXPECT_EQ(dialog_->PortList()->currentText(), QStringLiteral("COM5"));
  EXPECT_EQ(PortItems().mid(kStandardPortCount), (QStringList{"/dev/ttyUSB0", "/tmp/radio-a", "/tmp/radio-b"}));
  dialog_->PortList()->setCurrentIndex(kStandardPortCount + 1);
  ASSERT_TRUE(PressOk());
  EXPECT_EQ(window_->CurrentSettings().comPort, "/tmp/radio-a");
}

class SetupWithConfiguredDevice : public SetupThroughWindow {
 protected:
  void SetUp() override {
    comPort_ = "/tmp/pty-of-the-radio";
    SetupThroughWindow::SetUp();
  }
};

TEST_F(SetupWithConfiguredDevice, ThePortOfTheSettingsFileStaysAfterAnotherIsChosen) {
  EXPECT_EQ(dialog_->PortList()->currentText(), QStringLiteral("/tmp/pty-of-the-radio"));
  dialog_->PortList()->setCurrentIndex(4);
  ASSERT_TRUE(PressOk());
  OpenSetup();
  EXPECT_TRUE(PortItems().contains(QStringLiteral("/tmp/pty-of-the-radio")));
}

// An adapter as the machine tells of it (sysfs, and udev's by-id names):
// listed by name after the standard ports; choosing it stores its by-id
// name, which the next Setup selects it by.
TEST(SetupPortsByName, AdapterIsListedByNameAndChosenByItsStableName) {
  const FakeSystem sys;
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/";
  sys.AddUsbDevice(usb + "1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI");
  sys.AddTty("ttyUSB0", usb + "1-1/1-1:1.0/ttyUSB0");
  sys.BindDriver(usb + "1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  sys.AddByIdLink("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
  ::setenv(kPortsTestRootVariable, sys.Root().c_str(), 1);
  struct Unset {
    ~Unset() { ::unsetenv(kPortsTestRootVariable); }
  } unset;

  TempDir dir;
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=COM2\r\n");
  auto window = std::make_unique<MainWindow>(MainWindow::Files{dir.path() / "update.ini", dir / "comms.txt"});
  window->show();
  const std::string tty = (sys.Dev() / "ttyUSB0").string();
  const std::string byId = (sys.Dev() / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Trigger(*window, "setupAction"));
    auto* dialog = static_cast<SetupDialog*>(WaitForDialog(QStringLiteral("setup"), kShowBound));
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->PortList()->count(), kStandardPortCount + 1);
    EXPECT_EQ(dialog->PortList()->itemText(kStandardPortCount),
              QString::fromStdString(tty + " \u2014 FTDI FT232R USB UART, serial A50285BI, "
                                           "by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    EXPECT_EQ(dialog->PortList()->currentIndex(), round == 0 ? 1 : kStandardPortCount);
    dialog->PortList()->setCurrentIndex(kStandardPortCount);
    dialog->accept();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(window->CurrentSettings().comPort, byId);
  }
}

}  // namespace
