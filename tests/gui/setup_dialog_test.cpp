// The Setup Communications dialog: which port it selects, its number fields,
// and what OK and Cancel leave in the settings.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/number_field.h"
#include "app/gui/setup_dialog.h"
#include "gui_lookup.h"
#include "gui_waits.h"
#include "support/temp_files.h"

namespace {

constexpr std::chrono::milliseconds kShowBound(5000);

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

TEST(SetupDialog, SelectsThePortItemThatTheSettingNames) {
  struct Case {
    std::string comPort;
    QString selected;
  };
  const Case cases[] = {
      {"COM3", "COM3"},   {"com3", "COM3"},  {"COM16", "COM1"}, {"LPT1", "COM1"},
      {"", "COM1"},       {"COM", "COM1"},   {"COM1", "COM1"},  {"COM15", "COM15"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      // A device the machine does not list stays the choice.
      {"/tmp/radio", "/tmp/radio"},
  };
  for (const Case& c : cases) {
    SetupValues values;
    values.comPort = c.comPort;
    SetupDialog dialog(nullptr, values, [] { return std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS0"}; });
    EXPECT_EQ(dialog.PortList()->currentText(), c.selected) << c.comPort;
    EXPECT_EQ(dialog.PortList()->itemText(0), QStringLiteral("COM1"));
    EXPECT_EQ(dialog.PortList()->itemText(14), QStringLiteral("COM15"));
    EXPECT_EQ(dialog.PortList()->itemText(15), QStringLiteral("/dev/ttyUSB0"));
  }
}

TEST(SetupDialog, RefreshesTheMachinesPortsWhenTheListOpens) {
  std::vector<std::string> ports{"/dev/ttyUSB0"};
  SetupValues values;
  values.comPort = "/dev/ttyUSB0";
  SetupDialog dialog(nullptr, values, [&] { return ports; });
  EXPECT_EQ(dialog.PortList()->count(), kStandardPortCount + 1);
  ports = {"/dev/ttyACM0", "/dev/ttyUSB0"};
  dialog.PortList()->showPopup();
  dialog.PortList()->hidePopup();
  EXPECT_EQ(dialog.PortList()->count(), kStandardPortCount + 2);
  EXPECT_EQ(dialog.PortList()->itemText(kStandardPortCount), QStringLiteral("/dev/ttyACM0"));
  EXPECT_EQ(dialog.PortList()->currentText(), QStringLiteral("/dev/ttyUSB0"));
}

// The dialog as the window runs it: settings copied in, and back on OK.
class SetupThroughWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("update.ini",
               "[SERIAL INTERFACE]\r\nCOMPORT=COM3\r\nSTOP ON ERRORS=1\r\n[ETHERNET INTERFACE]\r\n"
               "IP ADDRESS=10.1.2.3\r\nUDP PORT=" + udpPort_ + "\r\nPASSCODE=4321\r\n");
    window_ = std::make_unique<MainWindow>(MainWindow::Files{dir_.path() / "update.ini", dir_ / "comms.txt"});
    window_->show();
    before_ = window_->CurrentSettings();
    ASSERT_TRUE(Trigger(*window_, "setupAction"));
    dialog_ = static_cast<SetupDialog*>(WaitForDialog(QStringLiteral("setup"), kShowBound));
    ASSERT_NE(dialog_, nullptr);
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
    EXPECT_EQ(count, 1) << "an invalid field is reported once";
    return false;
  }

  std::string udpPort_ = "49152";
  TempDir dir_;
  std::unique_ptr<MainWindow> window_;
  Settings before_;
  SetupDialog* dialog_ = nullptr;
};

TEST_F(SetupThroughWindow, OpensWithStopOnErrorsCheckedAndOkTurnsCheckingOn) {
  EXPECT_EQ(before_.stopOnErrors, 1);
  EXPECT_TRUE(Control<QCheckBox>("stopOnErrorsBox")->isChecked());
  EXPECT_EQ(dialog_->PortList()->currentText(), QStringLiteral("COM3"));
  EXPECT_EQ(Control<QLineEdit>("ipAddressField")->text(), QStringLiteral("10.1.2.3"));
  EXPECT_EQ(Control<QLineEdit>("udpPortField")->text(), QStringLiteral("49152"));
  EXPECT_EQ(Control<QLineEdit>("passcodeField")->text(), QStringLiteral("4321"));
  EXPECT_TRUE(Control<QCheckBox>("serialBox")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("ethernetBox")->isChecked());
  ASSERT_TRUE(PressOk());
  EXPECT_EQ(window_->CurrentSettings().stopOnErrors, 0);
  // The menu follows at once.
  EXPECT_TRUE(VerifyEnabled());
  EXPECT_TRUE(StopOnErrorsChecked());
}

TEST_F(SetupThroughWindow, UncheckedStopOnErrorsTurnsCheckingOff) {
  // Turned on from the menu first, so that OK has something to turn off.
  ASSERT_TRUE(Trigger(*window_, "stopOnErrorsAction"));
  ASSERT_TRUE(VerifyEnabled());
  Control<QCheckBox>("stopOnErrorsBox")->setChecked(false);
  ASSERT_TRUE(PressOk());
  EXPECT_EQ(window_->CurrentSettings().stopOnErrors, 1);
  EXPECT_FALSE(VerifyEnabled());
  EXPECT_FALSE(StopOnErrorsChecked());
}

TEST_F(SetupThroughWindow, OkTakesEveryFieldAndTheChosenInterface) {
  dialog_->PortList()->setCurrentIndex(6);
  // The text typed into the box is never read: the chosen item counts.
  dialog_->PortList()->setEditText(QStringLiteral("typed"));
  Control<QLineEdit>("ipAddressField")->setText(QStringLiteral("radio.local"));
  Control<QLineEdit>("udpPortField")->setText(QStringLiteral(" 65535 "));
  Control<QLineEdit>("passcodeField")->setText(QStringLiteral("0"));
  Control<QCheckBox>("ethernetBox")->click();
  EXPECT_FALSE(Control<QCheckBox>("serialBox")->isChecked());
  // A click on the checked box keeps it checked; the fields keep their text.
  Control<QCheckBox>("ethernetBox")->click();
  EXPECT_TRUE(Control<QCheckBox>("ethernetBox")->isChecked());
  EXPECT_EQ(Control<QLineEdit>("ipAddressField")->text(), QStringLiteral("radio.local"));
  ASSERT_TRUE(PressOk());
  const Settings& after = window_->CurrentSettings();
  EXPECT_EQ(after.comPort, "COM7");
  EXPECT_EQ(after.ipAddress, "radio.local");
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
      {"65536", "1", "UDP port"}, {"-1", "1", "UDP port"},        {"", "1", "UDP port"},
      {"1", "65536", "passcode"}, {"1", "", "passcode"},           {"1", "x", "passcode"},
      // The UDP port is checked first.
      {"", "", "UDP port"},       {"\t65535 ", "65535", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.udpPort.toStdString() + " / " + c.passcode.toStdString());
    QLineEdit* udp = Control<QLineEdit>("udpPortField");
    QLineEdit* passcode = Control<QLineEdit>("passcodeField");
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

}  // namespace
