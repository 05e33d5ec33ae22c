// SPDX-License-Identifier: GPL-3.0-or-later
// gui-screenshots DIR RADIO FOLDER: drives the desktop program's window on a
// real display (Xvfb with a window manager in tools/screenshots.sh) against
// the simulated radio whose pseudo-terminal is RADIO, with the sample files
// in FOLDER (a user's folder: the log shows its path), and saves what a
// person sees into DIR: the window with its splash picture, Setup with an
// adapter listed by name, an update under way, its outcome, a verify that
// failed with its report in the log, and the question before closing during
// an update.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "app/common/dialog_texts.h"
#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/main_window.h"
#include "app/gui/setup_dialog.h"
#include "app/gui/status_panes.h"

namespace {

constexpr int kShowBoundMs = 5000;
constexpr int kOperationBoundMs = 120000;

bool WaitUntil(const std::function<bool()>& done, int boundMs) {
  QDeadlineTimer deadline(boundMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  // Whatever changed is painted, and the window manager has framed it.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  return true;
}

QDialog* VisibleDialog(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && dialog->objectName() == name)
      return dialog;
  return nullptr;
}

// The screen where the window is, with every window of the program over it
// (dialogs, an open drop-down list) in the picture too.
bool Save(const QWidget& window, const QString& path) {
  QRect area = window.frameGeometry();
  for (const QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) area |= widget->frameGeometry();
  area &= window.screen()->geometry();
  const QPixmap picture = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const bool saved = picture.save(path);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

// Carries out the window's command of this action name as its menu item would.
bool Trigger(const QWidget& window, const char* action) {
  auto* found = window.findChild<QAction*>(QLatin1String(action), Qt::FindDirectChildrenOnly);
  if (found == nullptr || !found->isEnabled()) return false;
  found->trigger();
  return true;
}

bool ChooseFile(const MainWindow& window, const char* action, const QString& file) {
  if (!Trigger(window, action)) return false;
  QFileDialog* files = window.FileDialog();
  if (files == nullptr) return false;
  files->selectFile(file);
  static_cast<QDialog*>(files)->accept();
  return window.Session().IsRunning();
}

// Two adapters as a machine with them plugged in lists them.
std::vector<SerialPortInfo> MadeUpAdapters() {
  SerialPortInfo ftdi;
  ftdi.path = "/dev/ttyUSB0";
  ftdi.byIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  ftdi.driver = "ftdi_sio";
  ftdi.vendorId = "0403";
  ftdi.productId = "6001";
  ftdi.manufacturer = "FTDI";
  ftdi.product = "FT232R USB UART";
  ftdi.serial = "A50285BI";
  SerialPortInfo ch340;
  ch340.path = "/dev/ttyUSB1";
  ch340.byIdPath = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
  ch340.driver = "ch341";
  ch340.vendorId = "1a86";
  ch340.productId = "7523";
  ch340.product = "USB Serial";
  SerialPortInfo uart;
  uart.path = "/dev/ttyS0";
  uart.driver = "serial8250";
  return {ftdi, ch340, uart};
}

int Fail(const char* what) {
  std::fprintf(stderr, "gui-screenshots: %s\n", what);
  return 1;
}

// A dark theme as qt6ct's "darker" scheme gives one: light text on dark
// grey, the selection blue.
QPalette DarkPalette() {
  QPalette dark;
  const QColor window(0x35, 0x35, 0x35);
  const QColor base(0x23, 0x23, 0x23);
  const QColor text(0xf0, 0xf0, 0xf0);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::ToolTipBase, base);
  dark.setColor(QPalette::ToolTipText, text);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, Qt::red);
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  return dark;
}

}  // namespace

int main(int argc, char** argv) {
  // --dark: the pictures in a dark theme; PREFIX leads each picture's name.
  const bool dark = argc >= 5 && std::string(argv[4]) == "--dark";
  if (argc < 4 || argc > 6 || (argc >= 5 && !dark && argc != 5))
    return Fail("usage: gui-screenshots DIR RADIO FOLDER [--dark] [PREFIX]");
  const QString prefix = QString::fromLocal8Bit(argc == 6 ? argv[5] : argc == 5 && !dark ? argv[4] : "");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QApplication::setWindowIcon(ProgramIcon());
  if (dark) {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(DarkPalette());
  }
  const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + prefix;
  const QString folder = QString::fromLocal8Bit(argv[3]);
  const QString update = folder + QStringLiteral("/720-demo.ruf");
  const QString wrongFile = folder + QStringLiteral("/720-other.ruf");

  const std::string settings = (folder + QStringLiteral("/update.ini")).toStdString();
  std::ofstream(settings) << "[SERIAL INTERFACE]\r\nCOMPORT=" << argv[2] << "\r\nSTOP ON ERRORS=0\r\n";

  MainWindow window({settings, (folder + QStringLiteral("/comms.txt")).toStdString()});
  window.SetPortLister(MadeUpAdapters);
  window.show();
  if (!WaitUntil([&] { return window.isVisible(); }, kShowBoundMs)) return Fail("the window did not show");
  Save(window, dir + QStringLiteral("main-window.png"));

  if (!Trigger(window, "setupAction")) return Fail("no Setup command");
  QDialog* setup = nullptr;
  if (!WaitUntil([&] { return (setup = VisibleDialog(QStringLiteral("setup"))) != nullptr; }, kShowBoundMs))
    return Fail("no Setup dialog");
  auto* ports = static_cast<SetupDialog*>(setup)->PortList();
  ports->showPopup();
  ports->view()->setCurrentIndex(ports->model()->index(kStandardPortCount, 0));
  WaitUntil([] { return true; }, 0);
  Save(window, dir + QStringLiteral("setup.png"));
  ports->hidePopup();
  setup->reject();

  if (!ChooseFile(window, "updateRadioAction", update)) return Fail("the update did not start");
  QProgressBar* progress = window.Panes()->Progress();
  if (!WaitUntil([&] { return progress->isVisible() && progress->value() * 5 >= progress->maximum() * 2; },
                 kOperationBoundMs))
    return Fail("the update made no progress");
  Save(window, dir + QStringLiteral("update-progress.png"));

  QDialog* outcome = nullptr;
  const auto outcomeShows = [&](int resource) {
    return WaitUntil([&] { return (outcome = VisibleDialog(QStringLiteral("outcome%1").arg(resource))) != nullptr; },
                     kOperationBoundMs);
  };
  if (!outcomeShows(kDialogUpdateDone)) return Fail("the update did not succeed");
  Save(window, dir + QStringLiteral("outcome.png"));
  outcome->accept();

  // The wrong file for the radio just updated: every record differs.
  if (!ChooseFile(window, "verifyProgramAction", wrongFile)) return Fail("the verify did not start");
  if (!outcomeShows(kDialogVerifyFailed)) return Fail("the verify did not fail");
  Save(window, dir + QStringLiteral("verify-failed.png"));
  outcome->accept();

  if (!ChooseFile(window, "updateRadioAction", update)) return Fail("the second update did not start");
  if (!WaitUntil([&] { return window.Session().IsRewritingFlash() && progress->value() > 0; }, kOperationBoundMs))
    return Fail("the second update did not reach the erase");
  window.close();
  if (!WaitUntil([&] { return window.CloseQuestion() != nullptr && window.CloseQuestion()->isVisible(); },
                 kShowBoundMs))
    return Fail("no question before closing");
  Save(window, dir + QStringLiteral("close-question.png"));
  window.CloseQuestion()->button(QMessageBox::Yes)->click();
  return window.isVisible() ? Fail("the window stayed open") : 0;
}
