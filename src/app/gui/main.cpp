// flash-update: the desktop program. It starts in this order, which the
// window relies on: the dialogs' colours, the window (which reads
// "update.ini" as it is created), shown, and then the command line.

#include <QApplication>

#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/main_window.h"

int main(int argc, char** argv) {
  // Any argument switches error checking off, whatever it says, also one
  // that Qt takes for itself: count them before Qt removes its own.
  const bool argumentGiven = argc > 1;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QApplication::setApplicationVersion(QStringLiteral(FLASH_UPDATE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("flash-update"));
  QApplication::setWindowIcon(ProgramIcon());
  UseGreyDialogs(app);

  MainWindow window;
  window.show();
  if (argumentGiven) window.IgnoreErrorsFromCommandLine();
  return QApplication::exec();
}
