// gui-screenshots DIR RADIO FILE: drives the desktop program's window on a
// real display (Xvfb in tools/screenshots.sh) against the simulated radio
// whose pseudo-terminal is RADIO, and saves what a person sees into DIR: the
// window with its splash picture, an update under way, the Setup dialog and
// the outcome dialog.

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <functional>

#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/main_window.h"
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
  // Whatever changed is painted before the picture is taken.
  for (int i = 0; i < 10; ++i) {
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

// The screen where the window is: dialogs over it are in the picture too.
bool Save(const QWidget& window, const QString& path) {
  const QRect area = window.frameGeometry();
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

int Fail(const char* what) {
  std::fprintf(stderr, "gui-screenshots: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: gui-screenshots DIR RADIO FILE");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QApplication::setWindowIcon(ProgramIcon());
  UseGreyDialogs(app);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString file = QString::fromLocal8Bit(argv[3]);

  QTemporaryDir work;
  if (!work.isValid()) return Fail("no temporary folder");
  const std::string settings = work.filePath(QStringLiteral("update.ini")).toStdString();
  std::ofstream(settings) << "[SERIAL INTERFACE]\r\nCOMPORT=" << argv[2] << "\r\nSTOP ON ERRORS=0\r\n";

  MainWindow window({settings, work.filePath(QStringLiteral("comms.txt")).toStdString()});
  window.move(0, 0);
  window.resize(800, 520);
  window.show();
  if (!WaitUntil([&] { return window.isVisible(); }, kShowBoundMs)) return Fail("the window did not show");
  Save(window, dir + QStringLiteral("/main-window.png"));

  if (!Trigger(window, "setupAction")) return Fail("no Setup command");
  QDialog* setup = nullptr;
  if (!WaitUntil([&] { return (setup = VisibleDialog(QStringLiteral("setup"))) != nullptr; }, kShowBoundMs))
    return Fail("no Setup dialog");
  Save(window, dir + QStringLiteral("/setup.png"));
  setup->reject();

  if (!Trigger(window, "updateRadioAction")) return Fail("no Update Radio command");
  QFileDialog* files = window.FileDialog();
  if (files == nullptr) return Fail("no file dialog");
  files->selectFile(file);
  static_cast<QDialog*>(files)->accept();
  QProgressBar* progress = window.Panes()->Progress();
  if (!WaitUntil([&] { return progress->isVisible() && progress->value() * 5 >= progress->maximum() * 2; },
                 kOperationBoundMs))
    return Fail("the update made no progress");
  Save(window, dir + QStringLiteral("/update-progress.png"));

  QDialog* outcome = nullptr;
  if (!WaitUntil([&] { return (outcome = VisibleDialog(QStringLiteral("outcome%1").arg(117))) != nullptr; },
                 kOperationBoundMs))
    return Fail("the update did not succeed");
  Save(window, dir + QStringLiteral("/outcome.png"));
  outcome->accept();
  window.close();
  return 0;
}
