// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its menu and actions, the enable rule of Verify Program
// and the Stop On Errors item that follow the setting, the settings read at
// creation and written at destruction, the splash picture, the layout of the
// log view and the status panes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <filesystem>
#include <memory>

#include "app/common/dialog_texts.h"
#include "app/gui/dialog_look.h"
#include "app/gui/log_view.h"
#include "app/gui/main_window.h"
#include "app/gui/splash_area.h"
#include "app/gui/status_panes.h"
#include "app/gui/termination_signals.h"
#include "gui_lookup.h"
#include "gui_waits.h"
#include "support/pty_pair.h"
#include "support/temp_files.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  // A window whose settings file holds STOP ON ERRORS=stopOnErrors (none
  // when it is empty) and whose serial port is port.
  std::unique_ptr<MainWindow> MakeWindow(const std::string& stopOnErrors, const std::string& port = "COM1") {
    std::string ini = "[SERIAL INTERFACE]\r\nCOMPORT=" + port + "\r\n";
    if (!stopOnErrors.empty()) ini += "STOP ON ERRORS=" + stopOnErrors + "\r\n";
    dir_.Write("update.ini", ini);
    return std::make_unique<MainWindow>(MainWindow::Files{dir_.path() / "update.ini", dir_ / "comms.txt"});
  }

  static bool VerifyEnabled(const MainWindow& window) {
    return ActionNamed(window, "verifyProgramAction")->isEnabled();
  }
  static bool StopOnErrorsChecked(const MainWindow& window) {
    return ActionNamed(window, "stopOnErrorsAction")->isChecked();
  }

  TempDir dir_;
};

// A message box as a person should see it: wide enough for its caption
// beside the title bar's buttons, centred over the window, its buttons as
// plain as the program's others.
void ExpectTidyMessageBox(const QWidget& window, const QMessageBox& box) {
  EXPECT_EQ(box.windowTitle(), QString::fromLatin1(kProgramName));
  EXPECT_GE(box.width(), CaptionRoom(box.windowTitle()));
  const QPoint offset = box.geometry().center() - window.geometry().center();
  EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
  for (const QAbstractButton* button : box.buttons())
    EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
}

// Drops urls on the window as a file manager would, offering the actions
// possible (the one it proposes first); whether the window took the drop.
bool Drop(MainWindow& window, const QList<QUrl>& urls, Qt::DropActions possible = Qt::CopyAction,
          Qt::DropAction* taken = nullptr) {
  QMimeData data;
  data.setUrls(urls);
  const QPoint where = window.rect().center();
  QDragEnterEvent enter(where, possible, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent dropped(QPointF(where), possible, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &dropped);
  if (taken != nullptr) *taken = dropped.dropAction();
  return dropped.isAccepted();
}

// The window's serial port is radio's; an update of the demo file is started
// and the radio answers until the erase has gone out. From then on it is
// silent (an erase takes the radio a while).
void StartUpdateUntilTheErase(MainWindow& window, PtyPair& radio) {
  ASSERT_TRUE(Trigger(window, "updateRadioAction"));
  ChooseFile(window.FileDialog(), QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf"));
  ASSERT_EQ(radio.Read(3), "?V\r");
  EXPECT_FALSE(window.Session().IsRewritingFlash());
  radio.Write("VER 1234 720\r");
  ASSERT_TRUE(WaitUntil([&] { return radio.ReadAvailable().find("ZZ\r") != std::string::npos; }, kShowBound));
  radio.Write("READY\r");
  ASSERT_TRUE(WaitUntil([&] { return window.Session().IsRewritingFlash(); }, kShowBound));
}

TEST_F(MainWindowTest, MenuHasItsTextsAndActions) {
  auto window = MakeWindow("0");
  struct Item {
    QString text;
    const char* action;  // null: a separator
  };
  const std::vector<std::pair<QString, std::vector<Item>>> expected = {
      {"&Process",
       {{"&Update Radio", "updateRadioAction"},
        {"&Verify Program", "verifyProgramAction"},
        {"&Identify Radio", "identifyRadioAction"},
        {"&Stop", "stopAction"},
        {"", nullptr},
        {"&Quit", "quitAction"}}},
      {"&Settings",
       {{"&Setup...", "setupAction"},
        {"Stop On &Errors", "stopOnErrorsAction"},
        {"&Verify After Update", "verifyAfterUpdateAction"}}},
      {"&Help", {{"&About Update", "aboutAction"}}},
  };
  const QList<QAction*> menus = window->menuBar()->actions();
  ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t m = 0; m < expected.size(); ++m) {
    SCOPED_TRACE(expected[m].first.toStdString());
    const QAction* menu = menus[static_cast<qsizetype>(m)];
    EXPECT_EQ(menu->text(), expected[m].first);
    const QList<QAction*> items = menu->menu()->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].second.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
      const Item& item = expected[m].second[static_cast<std::size_t>(i)];
      EXPECT_EQ(items[i]->isSeparator(), item.action == nullptr);
      if (item.action == nullptr) continue;
      EXPECT_EQ(items[i]->text(), item.text);
      EXPECT_EQ(items[i], ActionNamed(*window, item.action));
      EXPECT_EQ(items[i]->isCheckable(), items[i]->objectName() == QStringLiteral("stopOnErrorsAction") ||
                                             items[i]->objectName() == QStringLiteral("verifyAfterUpdateAction"));
    }
  }
  // The commands without a menu item are the window's all the same.
  for (const char* name : {"testModeAction", "queryModeAction"}) {
    QAction* action = ActionNamed(*window, name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(window->actions().contains(action)) << name;
    for (const QObject* holder : action->associatedObjects())
      EXPECT_EQ(qobject_cast<const QMenu*>(holder), nullptr) << name << " is in a menu";
  }
  // The keys the menu shows are the actions' own, so the menu shows no key
  // that does nothing; Escape stops what runs.
  const std::map<QString, QKeySequence> keys = {{"updateRadioAction", QKeySequence(Qt::Key_F2)},
                                                {"verifyProgramAction", QKeySequence(Qt::Key_F3)},
                                                {"quitAction", QKeySequence(Qt::ALT | Qt::Key_X)},
                                                {"aboutAction", QKeySequence(Qt::Key_F1)},
                                                {"stopAction", QKeySequence(Qt::Key_Escape)}};
  for (const QAction* action : window->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
    const auto key = keys.find(action->objectName());
    EXPECT_EQ(action->shortcut(), key == keys.end() ? QKeySequence() : key->second)
        << action->objectName().toStdString();
  }
  // Each menu's Alt letters are its own.
  for (const QAction* menu : menus) {
    std::set<QChar> letters;
    for (const QAction* item : menu->menu()->actions()) {
      if (item->isSeparator()) continue;
      const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
      ASSERT_GE(amp, 0) << item->text().toStdString() << " has no Alt letter";
      EXPECT_TRUE(letters.insert(item->text().at(amp + 1).toLower()).second) << item->text().toStdString();
    }
  }
}

TEST_F(MainWindowTest, VerifyProgramIsEnabledOnlyWhileEveryAnswerIsChecked) {
  struct Case {
    std::string stopOnErrors;
    bool enabled;
    bool stopOnErrorsChecked;
  };
  // No key at all means every answer is checked, as on the command line; 2
  // comes from a hand-edited file: its answers are checked, but Verify
  // Program wants exactly 0.
  for (const Case& c : {Case{"0", true, true}, Case{"1", false, false}, Case{"2", false, true}, Case{"", true, true}}) {
    SCOPED_TRACE("STOP ON ERRORS=" + c.stopOnErrors);
    auto window = MakeWindow(c.stopOnErrors);
    EXPECT_EQ(VerifyEnabled(*window), c.enabled);
    EXPECT_EQ(StopOnErrorsChecked(*window), c.stopOnErrorsChecked);
    // An update is read back only where a verify is offered; the choice stays.
    EXPECT_EQ(ActionNamed(*window, "verifyAfterUpdateAction")->isEnabled(), c.enabled);
    EXPECT_TRUE(ActionNamed(*window, "verifyAfterUpdateAction")->isChecked());
    for (const char* always : {"updateRadioAction", "identifyRadioAction", "quitAction", "setupAction",
                               "stopOnErrorsAction", "aboutAction", "testModeAction", "queryModeAction"})
      EXPECT_TRUE(ActionNamed(*window, always)->isEnabled()) << always;
    // Nothing runs: nothing to stop.
    EXPECT_FALSE(ActionNamed(*window, "stopAction")->isEnabled());
    // A disabled command is dropped whatever sends it.
    ActionNamed(*window, "verifyProgramAction")->trigger();
    EXPECT_EQ(window->FileDialog() != nullptr, c.enabled);
  }
}

TEST_F(MainWindowTest, ToggleSetsOneFromAnythingButOneAndZeroFromOne) {
  auto window = MakeWindow("2");
  const auto value = [&] { return window->CurrentSettings().stopOnErrors; };
  // Verify Program and the menu's check mark follow at once, menu open or not.
  struct Step {
    std::int32_t value;
    bool verifyEnabled;
    bool checked;
  };
  for (const Step step : {Step{1, false, false}, Step{0, true, true}, Step{1, false, false}}) {
    SCOPED_TRACE(step.value);
    ASSERT_TRUE(Trigger(*window, "stopOnErrorsAction"));
    EXPECT_EQ(value(), step.value);
    EXPECT_EQ(VerifyEnabled(*window), step.verifyEnabled);
    EXPECT_EQ(StopOnErrorsChecked(*window), step.checked);
  }
}

TEST_F(MainWindowTest, CommandLineArgumentTurnsCheckingOffAndIsSavedAtClose) {
  auto window = MakeWindow("0");
  window->show();
  ASSERT_TRUE(VerifyEnabled(*window));
  window->IgnoreErrorsFromCommandLine();
  EXPECT_FALSE(VerifyEnabled(*window));
  EXPECT_FALSE(StopOnErrorsChecked(*window));
  // Quit is a close request; the settings are written as the window goes.
  ASSERT_TRUE(Trigger(*window, "quitAction"));
  EXPECT_FALSE(window->isVisible());
  window.reset();
  EXPECT_NE(ReadFileBytes(dir_ / "update.ini").find("STOP ON ERRORS=1"), std::string::npos)
      << ReadFileBytes(dir_ / "update.ini");
}

// Where the next operation goes is in sight in the status bar, as the
// settings say it, and a click there opens Setup.
TEST_F(MainWindowTest, TheTargetIsInTheStatusBarAndOpensSetup) {
  auto window = MakeWindow("0", "/dev/ttyUSB7");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QToolButton* target = window->Panes()->TargetButton();
  EXPECT_EQ(target->text(), QStringLiteral("/dev/ttyUSB7"));
  EXPECT_TRUE(target->isVisible());
  target->click();
  QDialog* setup = WaitForDialog(QStringLiteral("setup"), kShowBound);
  ASSERT_NE(setup, nullptr);
  setup->reject();
  window.reset();

  dir_.Write("update.ini",
             "[ETHERNET INTERFACE]\r\nIP ADDRESS=10.0.0.7\r\nUDP PORT=5000\r\n[ACTIVE INTERFACE]\r\nETHERNET=1\r\n"
             "SERIAL=0\r\n");
  MainWindow udp({dir_.path() / "update.ini", dir_ / "comms.txt"});
  EXPECT_EQ(udp.Panes()->TargetButton()->text(), QStringLiteral("10.0.0.7:5000"));
}

// Every control of the window has a name a screen reader can say: the menu
// items without their keys' text, the panes and the bar by what they show.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleName) {
  auto window = MakeWindow("0");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (QAction* action : window->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
    if (action->isSeparator()) continue;
    const QString spoken = action->iconText();
    EXPECT_FALSE(spoken.isEmpty()) << action->objectName().toStdString();
    EXPECT_FALSE(spoken.contains(QLatin1Char('\t'))) << spoken.toStdString();
  }
  std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(window.get())};
  int seen = 0;
  while (!todo.empty()) {
    QAccessibleInterface* item = todo.back();
    todo.pop_back();
    if (item == nullptr || !item->isValid()) continue;
    ++seen;
    const QAccessible::Role role = item->role();
    const bool control = role == QAccessible::PushButton || role == QAccessible::ProgressBar ||
                         role == QAccessible::StaticText || role == QAccessible::MenuItem ||
                         role == QAccessible::CheckBox || role == QAccessible::EditableText;
    const auto* widget = qobject_cast<const QWidget*>(item->object());
    if (control && widget != nullptr && widget->isVisible()) {
      EXPECT_FALSE(item->text(QAccessible::Name).isEmpty())
          << widget->objectName().toStdString() << " (role " << role << ") has no name";
    }
    for (int i = 0; i < item->childCount(); ++i) todo.push_back(item->child(i));
  }
  EXPECT_GT(seen, 5);
}

// Verify After Update is the person's choice, kept in update.ini under a key
// of its own.
TEST_F(MainWindowTest, VerifyAfterUpdateIsAChoiceKeptInUpdateIni) {
  auto window = MakeWindow("0");
  window->show();
  ASSERT_TRUE(window->CurrentSettings().verifyAfterUpdate);
  ASSERT_TRUE(Trigger(*window, "verifyAfterUpdateAction"));
  EXPECT_FALSE(window->CurrentSettings().verifyAfterUpdate);
  EXPECT_FALSE(ActionNamed(*window, "verifyAfterUpdateAction")->isChecked());
  ASSERT_TRUE(Trigger(*window, "quitAction"));
  window.reset();
  EXPECT_NE(ReadFileBytes(dir_ / "update.ini").find("VERIFY AFTER UPDATE=0"), std::string::npos)
      << ReadFileBytes(dir_ / "update.ini");
}

// A settings file that is no file of settings is not read: the user is told
// once the window is up, in a box centred over it, the defaults stand, and
// the file is left as it was at close.
TEST_F(MainWindowTest, SettingsThatCannotBeReadAreReportedAndLeftAlone) {
  const std::filesystem::path ini = dir_.path() / "update.ini";
  std::filesystem::create_symlink("/dev/zero", ini);
  auto window = std::make_unique<MainWindow>(MainWindow::Files{ini, dir_ / "comms.txt"});
  window->move(40, 30);
  QTest::qWait(100);
  EXPECT_TRUE(VisibleDialogs().isEmpty()) << "no notice before the window shows";
  window->show();
  QDialog* message = WaitForDialog(QStringLiteral("message"), kShowBound);
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(static_cast<QMessageBox*>(message)->text(),
            QString::fromStdString(ini.string() + " is not read (Invalid argument): the defaults are used."));
  ExpectTidyMessageBox(*window, *static_cast<QMessageBox*>(message));
  EXPECT_TRUE(VerifyEnabled(*window));  // the default: every answer checked
  message->accept();
  window.reset();
  EXPECT_TRUE(std::filesystem::is_symlink(ini));
  EXPECT_EQ(std::filesystem::read_symlink(ini), "/dev/zero");
}

// The keys the menu shows act: F2 asks for the file to update with, F3 does
// nothing while Verify Program is grey, Alt-X quits; F1 opens About during
// an operation without disturbing it.
TEST_F(MainWindowTest, TheMenusKeysActAndF1OpensAboutDuringAnOperation) {
  // A radio that never answers: the operation runs for as long as the test.
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  auto window = MakeWindow("1", radio.SlavePath());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  ASSERT_FALSE(VerifyEnabled(*window));
  QTest::keyClick(window.get(), Qt::Key_F3);
  EXPECT_EQ(window->FileDialog(), nullptr) << "F3 acted while Verify Program is grey";
  ASSERT_TRUE(Trigger(*window, "stopOnErrorsAction"));
  ASSERT_TRUE(VerifyEnabled(*window));

  QTest::keyClick(window.get(), Qt::Key_F2);
  QFileDialog* files = window->FileDialog();
  ASSERT_NE(files, nullptr) << "F2 did not ask for a file";
  ChooseFile(files, QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf"));
  ASSERT_TRUE(window->Session().IsRunning());
  EXPECT_EQ(radio.Read(3), "?V\r");
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

  QTest::keyClick(window.get(), Qt::Key_F1);
  QDialog* about = WaitForDialog(QStringLiteral("about"), kShowBound);
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(window->Session().IsRunning());
  about->accept();
  ASSERT_TRUE(Trigger(*window, "stopAction"));
  for (QDialog* box : VisibleDialogs()) box->accept();

  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
  EXPECT_FALSE(window->isVisible()) << "Alt-X did not quit";
}

TEST_F(MainWindowTest, SplashShowsUntilTheFirstOperationAndNeverAfter) {
  auto window = MakeWindow("0");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  SplashArea* area = window->Area();
  EXPECT_TRUE(area->ShowsSplash());
  EXPECT_FALSE(window->Log()->isVisible());
  // Centred in the client area, the status bar's strip included.
  const QPoint origin = area->SplashOrigin();
  EXPECT_EQ(origin.x(), (area->width() - 384) / 2);
  EXPECT_EQ(origin.y(), (area->height() + window->Panes()->height() - 288) / 2);
  const QImage before = window->grab().toImage();
  const QPoint centre = area->mapTo(window.get(), origin + QPoint(192, 100));
  EXPECT_EQ(before.pixelColor(centre), QColor(0, 0, 128));

  // The first operation starts even when its file dialog is cancelled.
  ASSERT_TRUE(Trigger(*window, "testModeAction"));
  ASSERT_NE(window->FileDialog(), nullptr);
  window->FileDialog()->reject();
  EXPECT_FALSE(area->ShowsSplash());
  EXPECT_TRUE(window->Log()->isVisible());
  EXPECT_EQ(window->Panes()->PaneText(2), QString()) << "the test mode's text goes with the file dialog";
  window->resize(700, 520);
  ASSERT_TRUE(WaitUntil([&] { return area->width() == 700; }, kShowBound));
  EXPECT_FALSE(area->ShowsSplash());
  EXPECT_NE(window->grab().toImage().pixelColor(area->mapTo(window.get(), area->SplashOrigin() + QPoint(192, 100))),
            QColor(0, 0, 128));
}

TEST_F(MainWindowTest, LogViewFillsTheClientAreaAboveTheStatusBarAfterEveryResize) {
  auto window = MakeWindow("0");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (const QSize size : {QSize(500, 400), QSize(900, 700), QSize(300, 200)}) {
    SCOPED_TRACE(size.width());
    window->resize(size);
    ASSERT_TRUE(
        WaitUntil([&] { return window->size() == size && window->Area()->width() == size.width(); }, kShowBound));
    const int clientHeight = window->height() - window->menuBar()->height();
    EXPECT_EQ(window->Log()->geometry(), QRect(0, 0, window->width(), clientHeight - window->Panes()->height()));
    EXPECT_EQ(window->Log()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, window->menuBar()->height()));
  }
  // Laid out whether it is shown or not.
  EXPECT_FALSE(window->Log()->isVisible());
}

TEST_F(MainWindowTest, StatusBarHasThreePanesAsStartedAndProgressOnlyDuringAnOperation) {
  auto window = MakeWindow("0");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  StatusPanes* panes = window->Panes();
  EXPECT_EQ(window->findChild<StatusPanes*>(QStringLiteral("statusBar")), panes);
  for (int i = 0; i < StatusTexts::kPaneCount; ++i)
    EXPECT_EQ(panes->findChild<QLabel*>(QStringLiteral("pane%1").arg(i)), panes->Pane(i));
  EXPECT_EQ(panes->findChild<QProgressBar*>(QStringLiteral("progress")), panes->Progress());
  EXPECT_EQ(panes->PaneText(0), QStringLiteral(" "));
  EXPECT_EQ(panes->PaneText(1), QString());
  EXPECT_EQ(panes->PaneText(2), QString());
  EXPECT_EQ(panes->Pane(1)->width(), kStatusPaneWidth);
  EXPECT_EQ(panes->Pane(2)->width(), kStatusPaneWidth);
  EXPECT_EQ(panes->Pane(0)->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(panes->Pane(1)->frameShadow(), QFrame::Sunken);
  EXPECT_GT(panes->Pane(0)->width(), panes->Pane(1)->width());
  EXPECT_FALSE(panes->Progress()->isVisible());
  // The program mode's text stays after the file is chosen.
  ASSERT_TRUE(Trigger(*window, "updateRadioAction"));
  EXPECT_EQ(panes->PaneText(2), QStringLiteral("Program Flash"));
  window->FileDialog()->reject();
  EXPECT_EQ(panes->PaneText(2), QStringLiteral("Program Flash"));
}

// Idle, each mode's text shows while its file is chosen; once the dialog
// closes only the program text stays. Pane 0 keeps its blank until an
// operation writes it.
TEST_F(MainWindowTest, ModeTextShowsWhileTheFileIsChosen) {
  struct Case {
    const char* action;
    QString text;
    QString after;
  };
  const Case cases[] = {
      {"updateRadioAction", "Program Flash", "Program Flash"},
      {"verifyProgramAction", "Verify Flash", ""},
      {"testModeAction", "TESTING MODE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto window = MakeWindow("0");
    ASSERT_TRUE(Trigger(*window, c.action));
    EXPECT_EQ(window->Panes()->PaneText(2), c.text);
    window->FileDialog()->reject();
    EXPECT_EQ(window->Panes()->PaneText(2), c.after);
    EXPECT_EQ(window->Panes()->PaneText(0), QStringLiteral(" "));
    EXPECT_EQ(window->Panes()->PaneText(1), QString());
  }
  // The query mode starts nothing and shows nothing.
  auto window = MakeWindow("0");
  ASSERT_TRUE(Trigger(*window, "updateRadioAction"));
  window->FileDialog()->reject();
  ASSERT_TRUE(Trigger(*window, "queryModeAction"));
  EXPECT_TRUE(VisibleDialogs().isEmpty());
  EXPECT_EQ(window->Panes()->PaneText(2), QStringLiteral("Program Flash"));
}

TEST_F(MainWindowTest, LogViewShowsTheNewestLineAndUndoesTyping) {
  auto window = MakeWindow("0");
  window->show();
  LogView* log = window->Log();
  window->Area()->ShowLog();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(window->findChild<LogView*>(QStringLiteral("logView")), log);
  EXPECT_FALSE(log->isReadOnly());
  EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::NoWrap);

  for (int i = 0; i < 200; ++i) log->Append(" line " + std::to_string(i) + "\r\n");
  log->Append("piece one, ");
  log->Append("piece two");
  EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
  EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(log->viewport()->rect().contains(log->cursorRect())) << "the newest line is in view";
  EXPECT_TRUE(log->toPlainText().endsWith(QStringLiteral(" line 199\npiece one, piece two")));

  // What the user types is gone at the next append; the program's log stays.
  QTest::keyClicks(log, QStringLiteral("typed"));
  EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("typed")));
  log->Append("\r\n");
  EXPECT_FALSE(log->toPlainText().contains(QStringLiteral("typed")));
  EXPECT_EQ(log->toPlainText().count(QLatin1Char('\n')), 201);
  EXPECT_EQ(log->Text().substr(0, 9), " line 0\r\n");
  log->Clear();
  EXPECT_TRUE(log->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, AModeCommandDuringAnotherStartsANewOperationOverIt) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  auto window = MakeWindow("0", radio.SlavePath());
  window->show();
  const QString sample = QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf");
  // A file dialog still open gives way, and its mode's text with it.
  ASSERT_TRUE(Trigger(*window, "testModeAction"));
  QFileDialog* first = window->FileDialog();
  ASSERT_TRUE(Trigger(*window, "verifyProgramAction"));
  EXPECT_NE(window->FileDialog(), first);
  EXPECT_EQ(window->Panes()->PaneText(2), QStringLiteral("Verify Flash"));
  ChooseFile(window->FileDialog(), sample);
  ASSERT_TRUE(window->Session().IsRunning());
  EXPECT_EQ(window->Panes()->PaneText(2), QString());
  EXPECT_EQ(radio.Read(3), "?V\r");

  ASSERT_TRUE(Trigger(*window, "updateRadioAction"));
  ChooseFile(window->FileDialog(), sample);
  ASSERT_TRUE(window->Session().IsRunning());
  EXPECT_EQ(radio.Read(3), "?V\r") << "the new operation asks the radio afresh";
  EXPECT_EQ(window->Panes()->PaneText(2), QStringLiteral("Program Flash"));
  EXPECT_NE(window->Log()->Text().find("being updated"), std::string::npos);
}

// Thinking better of it: a mode command whose file dialog is cancelled
// leaves the running operation as it was, its log and its mode shown, and
// its records still going out as what they were.
TEST_F(MainWindowTest, AModeCommandCancelledChangesNothingOfTheRunningOperation) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  auto window = MakeWindow("0", radio.SlavePath());
  window->show();
  ASSERT_TRUE(Trigger(*window, "updateRadioAction"));
  ChooseFile(window->FileDialog(), QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf"));
  ASSERT_TRUE(window->Session().IsRunning());
  const std::string log = window->Log()->Text();
  for (const char* command : {"verifyProgramAction", "testModeAction", "updateRadioAction"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(Trigger(*window, command));
    EXPECT_EQ(window->Panes()->PaneText(2), QStringLiteral("Program Flash"));
    window->FileDialog()->reject();
    EXPECT_TRUE(window->Session().IsRunning());
    EXPECT_EQ(window->Log()->Text(), log);
    EXPECT_EQ(window->Panes()->PaneText(2), QStringLiteral("Program Flash"));
  }
  EXPECT_EQ(radio.Read(3), "?V\r");
}

// Until the update's erase has gone out nothing of the radio has changed:
// closing stops the operation without a question.
TEST_F(MainWindowTest, CloseBeforeTheEraseEndsARunningOperationAtOnce) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  auto window = MakeWindow("0", radio.SlavePath());
  window->show();
  ASSERT_TRUE(Trigger(*window, "updateRadioAction"));
  ChooseFile(window->FileDialog(), QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf"));
  ASSERT_TRUE(window->Session().IsRunning());
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->Session().IsRunning());
  EXPECT_NE(ReadFileBytes(dir_ / "comms.txt").find("Operation Stopped"), std::string::npos);
  window.reset();
  EXPECT_NE(ReadFileBytes(dir_ / "update.ini").find("COMPORT=" + radio.SlavePath()), std::string::npos);
}

// Closing while an update rewrites the flash asks first: No (or Escape)
// keeps the update going, Yes stops it and closes. Verify and test runs,
// which change nothing, close at once.
TEST_F(MainWindowTest, ClosingDuringAnUpdateAsksFirst) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  auto window = MakeWindow("0", radio.SlavePath());
  window->show();
  StartUpdateUntilTheErase(*window, radio);
  // Nor may an identification take over from it.
  EXPECT_FALSE(ActionNamed(*window, "identifyRadioAction")->isEnabled());

  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
    EXPECT_FALSE(window->close());
    QMessageBox* question = window->CloseQuestion();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return question->isVisible(); }, kShowBound));
    EXPECT_EQ(question->text(), QStringLiteral("An update is running. Closing now stops it and may leave the radio "
                                               "without a working program. Close anyway?"));
    EXPECT_EQ(static_cast<QAbstractButton*>(question->defaultButton()), question->button(QMessageBox::No));
    ExpectTidyMessageBox(*window, *question);
    // A second close while it is open asks nothing more.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(window->CloseQuestion(), question);
    question->button(answer)->click();
    EXPECT_EQ(window->isVisible(), answer == QMessageBox::No);
    EXPECT_EQ(window->Session().IsRunning(), answer == QMessageBox::No);
  }
  EXPECT_NE(ReadFileBytes(dir_ / "comms.txt").find("Operation Stopped"), std::string::npos);

  for (const char* action : {"verifyProgramAction", "testModeAction"}) {
    SCOPED_TRACE(action);
    radio.ReadAvailable();  // what the last operation sent
    window = MakeWindow("0", radio.SlavePath());
    window->show();
    ASSERT_TRUE(Trigger(*window, action));
    ChooseFile(window->FileDialog(), QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf"));
    ASSERT_EQ(radio.Read(3), "?V\r");
    radio.Write("VER 1234 720\r");
    ASSERT_TRUE(WaitUntil([&] { return !radio.ReadAvailable().empty(); }, kShowBound));
    ASSERT_TRUE(window->Session().IsRunning());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(window->CloseQuestion(), nullptr);
    EXPECT_FALSE(window->Session().IsRunning());
  }
}

// The program told to end (SIGTERM, SIGINT) closes as the close box does,
// without the question: the update is stopped, its trace closed, and the
// settings are written as the window goes.
TEST_F(MainWindowTest, SignalClosesWithoutTheQuestion) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  auto window = MakeWindow("0", radio.SlavePath());
  window->show();
  StartUpdateUntilTheErase(*window, radio);
  int received = 0;
  {
    const TerminationSignals watch([&](int number) {
      received = number;
      window->CloseWithoutQuestion("The program was ended by SIGTERM: the radio may be partly programmed");
    });
    ASSERT_TRUE(watch.IsWatching());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return received != 0; }, kShowBound));
  }
  EXPECT_EQ(received, SIGTERM);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->CloseQuestion(), nullptr);
  EXPECT_FALSE(window->Session().IsRunning());
  EXPECT_NE(ReadFileBytes(dir_ / "comms.txt").find("The program was ended by SIGTERM"), std::string::npos);
  window.reset();
  EXPECT_NE(ReadFileBytes(dir_ / "update.ini").find("COMPORT=" + radio.SlavePath()), std::string::npos);
}

// However narrow, pane 0 keeps its text whole; the others give way in
// order, the target first, then the mode pane, the bar and the radio's pane.
// Wide, the bar has its width. The bar shows the count the text says.
TEST_F(MainWindowTest, ProgressTextKeepsItsRoomAndTheBarItsCount) {
  StatusTexts texts;
  texts.Progress(LinesProcessed{1, 3740, 30736});
  for (const int width : {240, 480, 600, 720, 1000, 1200}) {
    SCOPED_TRACE(width);
    QMainWindow window;
    auto* panes = new StatusPanes(&window);
    window.setStatusBar(panes);
    window.resize(width, 200);
    panes->SetTarget(QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    panes->Show(texts);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(WaitUntil([&] { return panes->width() == width; }, kShowBound));
    QLabel* pane0 = panes->Pane(0);
    EXPECT_EQ(pane0->text(), QStringLiteral("3740 of 30736 Lines Processed"));
    EXPECT_GE(pane0->contentsRect().width(), pane0->fontMetrics().horizontalAdvance(pane0->text()));
    EXPECT_EQ(panes->Progress()->value(), 3740);
    EXPECT_EQ(panes->Progress()->maximum(), 30736);
    // In order: what shows, shows with everything before it.
    const std::vector<bool> shown = {panes->Pane(1)->isVisible(), panes->Progress()->isVisible(),
                                     panes->Pane(2)->isVisible(), panes->TargetButton()->isVisible()};
    EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << shown[0] << shown[1] << shown[2] << shown[3];
    EXPECT_EQ(shown[0], width > 240);
    EXPECT_EQ(shown[3], width >= 1000);
    if (!shown[1]) continue;
    EXPECT_LE(pane0->x() + pane0->width(), panes->Progress()->x());
    if (shown[2]) {
      EXPECT_EQ(panes->Progress()->width(), kProgressBarWidth);
    }
  }
}

// A firmware file dropped on the window: a choice of Update Radio and Verify
// Program (greyed as the menu's is), and the chosen command starts on that
// file. The file dialog opens in its folder afterwards.
TEST_F(MainWindowTest, DroppedFileStartsTheChosenCommand) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  const QString sample = QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf");
  const auto drop = [](MainWindow& window, const QList<QUrl>& urls) { return Drop(window, urls); };
  struct Case {
    std::string stopOnErrors;
    const char* chosen;
    QString modeText;
    bool verifyEnabled;
  };
  for (const Case& c :
       {Case{"0", "dropVerifyAction", "", true}, Case{"1", "dropUpdateAction", "Program Flash", false}}) {
    SCOPED_TRACE(c.chosen);
    auto window = MakeWindow(c.stopOnErrors, radio.SlavePath());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Only one firmware file is taken.
    EXPECT_FALSE(drop(*window, {QUrl::fromLocalFile(QStringLiteral(FLASH_SOURCE_DIR "/README.md"))}));
    EXPECT_FALSE(drop(*window, {QUrl::fromLocalFile(sample), QUrl::fromLocalFile(sample)}));
    EXPECT_FALSE(drop(*window, {QUrl(QStringLiteral("https://example.org/720-demo.ruf"))}));
    EXPECT_EQ(window->DropChoice(), nullptr);

    ASSERT_TRUE(drop(*window, {QUrl::fromLocalFile(sample)}));
    QMenu* choice = window->DropChoice();
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return choice->isVisible(); }, kShowBound));
    const QList<QAction*> items = choice->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Update Radio"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&Verify Program"));
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_EQ(items[1]->isEnabled(), c.verifyEnabled);
    auto* chosen = choice->findChild<QAction*>(QLatin1String(c.chosen));
    ASSERT_NE(chosen, nullptr);
    chosen->trigger();
    choice->close();
    ASSERT_TRUE(window->Session().IsRunning());
    EXPECT_EQ(radio.Read(3), "?V\r");
    EXPECT_NE(window->Log()->Text().find("Flash Rom Update File - " + sample.toStdString()), std::string::npos);
    EXPECT_EQ(window->Panes()->PaneText(2), c.modeText);

    // The file dialog opens where that file is, with "*.ruf" as its name,
    // and the desktop's own dialog where it has one.
    ASSERT_TRUE(Trigger(*window, "updateRadioAction"));
    QFileDialog* files = window->FileDialog();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->directory().absolutePath(), QFileInfo(sample).absolutePath());
    EXPECT_FALSE(files->testOption(QFileDialog::DontUseNativeDialog));
    const auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("*.ruf"));
    files->reject();
  }
}

// A file opened from the file manager gets the choice a dropped one gets,
// over the window, greyed the same, and the chosen command starts on it.
TEST_F(MainWindowTest, OpenedFileOffersTheChoiceOfADrop) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  const QString sample = QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf");
  for (const std::string stopOnErrors : {"0", "1"}) {
    SCOPED_TRACE(stopOnErrors);
    auto window = MakeWindow(stopOnErrors, radio.SlavePath());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->OfferFile(sample);
    QMenu* choice = window->DropChoice();
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return choice->isVisible(); }, kShowBound));
    EXPECT_TRUE(window->geometry().contains(choice->geometry().topLeft()));
    const QList<QAction*> items = choice->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Update Radio"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&Verify Program"));
    EXPECT_EQ(items[1]->isEnabled(), stopOnErrors == "0");
    items[stopOnErrors == "0" ? 1 : 0]->trigger();
    choice->close();
    ASSERT_TRUE(window->Session().IsRunning());
    EXPECT_EQ(radio.Read(3), "?V\r");
    EXPECT_NE(window->Log()->Text().find("Flash Rom Update File - " + sample.toStdString()), std::string::npos);
  }
}

// Identify Radio sends the version query alone and tells what answered.
TEST_F(MainWindowTest, IdentifyRadioShowsModelDspVersionAndExtendedMemory) {
  struct Case {
    const char* reply;
    QString text;
  };
  const Case cases[] = {
      {"VER-1234 720\r", "Merrow 720\nDSP version 1.234\nExtended memory: yes, six stored programs"},
      {"VER 2005 780\r", "Sarnex 780\nDSP version 2.005\nExtended memory: no"},
      {"VER 1000 999\r", "Radio model 999: a model this program does not know\nDSP version 1.000\nExtended memory: no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    PtyPair radio;
    ASSERT_TRUE(radio.IsOpen()) << radio.Error();
    // Whatever the setting says of the answers of an update.
    auto window = MakeWindow("1", radio.SlavePath());
    window->show();
    ASSERT_TRUE(Trigger(*window, "identifyRadioAction"));
    EXPECT_EQ(window->FileDialog(), nullptr) << "no file is asked for";
    ASSERT_EQ(radio.Read(3), "?V\r");
    radio.Write(c.reply);
    auto* message = static_cast<QMessageBox*>(WaitForDialog(QStringLiteral("message"), kShowBound));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), c.text);
    EXPECT_FALSE(window->Session().IsRunning());
    QTest::qWait(50);
    EXPECT_EQ(radio.ReadAvailable(), "") << "only the version query goes out";
    EXPECT_TRUE(ActionNamed(*window, "identifyRadioAction")->isEnabled());
    message->accept();
  }
}

// What the person is asked before an update that rewrites the flash is given
// up, waited for until it shows.
QMessageBox* WaitForQuestion(MainWindow& window, const char* name) {
  if (!WaitUntil([&] { return window.Question() && window.Question()->isVisible(); }, kShowBound)) return nullptr;
  EXPECT_EQ(window.Question()->objectName(), QLatin1String(name));
  EXPECT_EQ(static_cast<QAbstractButton*>(window.Question()->defaultButton()),
            window.Question()->button(QMessageBox::No));
  return window.Question();
}

// Every command that would take over from an update rewriting the flash asks
// first: No leaves the update as it was; Yes stops it, and the new
// operation's log and trace begin by saying so.
TEST_F(MainWindowTest, ReplacingAnUpdateAsksFirst) {
  const QString sample = QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf");
  struct Case {
    const char* command;  // null: a dropped file, Update Radio chosen
    QString log;          // what the new operation says of itself
  };
  const Case cases[] = {
      {"updateRadioAction", "being updated"},
      {"verifyProgramAction", "being verified"},
      {"testModeAction", "total data lines"},
      {nullptr, "being updated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command ? c.command : "drop");
    PtyPair radio;
    ASSERT_TRUE(radio.IsOpen()) << radio.Error();
    auto window = MakeWindow("0", radio.SlavePath());
    window->show();
    StartUpdateUntilTheErase(*window, radio);
    const OperationId update = window->Session().CurrentOperation();
    const std::string log = window->Log()->Text();
    const auto command = [&] {
      if (c.command != nullptr) {
        ASSERT_TRUE(Trigger(*window, c.command));
        ChooseFile(window->FileDialog(), sample);
        return;
      }
      ASSERT_TRUE(Drop(*window, {QUrl::fromLocalFile(sample)}));
      window->DropChoice()->findChild<QAction*>(QStringLiteral("dropUpdateAction"))->trigger();
      window->DropChoice()->close();
    };

    command();
    QMessageBox* question = WaitForQuestion(*window, "replaceQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("An update is running. Starting another stops it and may leave the "
                                               "radio without a working program. Stop the update?"));
    ExpectTidyMessageBox(*window, *question);
    question->button(QMessageBox::No)->click();
    EXPECT_EQ(window->Session().CurrentOperation(), update);
    EXPECT_TRUE(window->Session().IsRewritingFlash());
    EXPECT_EQ(window->Log()->Text(), log);
    EXPECT_EQ(window->Panes()->PaneText(2), QStringLiteral("Program Flash"));
    EXPECT_EQ(ReadFileBytes(dir_ / "comms.txt").find("Operation Stopped"), std::string::npos);
    radio.ReadAvailable();

    command();
    question = WaitForQuestion(*window, "replaceQuestion");
    ASSERT_NE(question, nullptr);
    question->button(QMessageBox::Yes)->click();
    ASSERT_NE(window->Session().CurrentOperation(), update);
    EXPECT_EQ(radio.Read(3), "?V\r") << "the new operation asks the radio afresh";
    const std::string stopped =
        "Stopped by the user to start another operation while the radio was being erased and programmed: it may not "
        "start until it is programmed again.";
    EXPECT_TRUE(window->Log()->Text().starts_with(" The update before this operation was stopped: " + stopped))
        << window->Log()->Text();
    EXPECT_NE(window->Log()->Text().find(c.log.toStdString()), std::string::npos) << window->Log()->Text();
    EXPECT_NE(ReadFileBytes(dir_ / "comms.txt").find("[[Update Stopped Before " + stopped + "]]"), std::string::npos)
        << ReadFileBytes(dir_ / "comms.txt");
  }
}

// Stop (Process menu, Escape, the button beside the progress): grey while
// nothing runs; a verify stops at once; an update rewriting the flash only
// once the person says so. The log, the trace and a message say that the
// user stopped it, and what that leaves in the radio.
TEST_F(MainWindowTest, StopEndsTheOperationAndSaysWhatItLeft) {
  PtyPair radio;
  ASSERT_TRUE(radio.IsOpen()) << radio.Error();
  auto window = MakeWindow("0", radio.SlavePath());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QAction* stop = ActionNamed(*window, "stopAction");
  QToolButton* button = window->Panes()->StopButton();
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_FALSE(button->isVisible());

  const auto expectStopped = [&](const std::string& text) {
    EXPECT_FALSE(window->Session().IsRunning());
    EXPECT_TRUE(window->Log()->Text().ends_with(" " + text + "\r\n")) << window->Log()->Text();
    EXPECT_NE(ReadFileBytes(dir_ / "comms.txt").find("[[Operation Stopped " + text + "]]"), std::string::npos);
    auto* message = static_cast<QMessageBox*>(WaitForDialog(QStringLiteral("message"), kShowBound));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromStdString(text));
    message->accept();
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(button->isVisible());
  };

  ASSERT_TRUE(Trigger(*window, "verifyProgramAction"));
  ChooseFile(window->FileDialog(), QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf"));
  ASSERT_EQ(radio.Read(3), "?V\r");
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_TRUE(button->isVisible());
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  expectStopped("Stopped by the user before anything was written: the radio's flash is as it was.");

  StartUpdateUntilTheErase(*window, radio);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QMessageBox* question = WaitForQuestion(*window, "stopQuestion");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text(), QStringLiteral("An update is running. Stopping it may leave the radio without a "
                                             "working program. Stop the update?"));
  // Escape in the question is No.
  QTest::keyClick(question, Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return window->Question() == nullptr; }, kShowBound));
  EXPECT_TRUE(window->Session().IsRewritingFlash());
  button->click();
  question = WaitForQuestion(*window, "stopQuestion");
  ASSERT_NE(question, nullptr);
  question->button(QMessageBox::Yes)->click();
  expectStopped(
      "Stopped by the user while the radio was being erased and programmed: it may not start until it is "
      "programmed again.");
}

// A question about an update goes, unanswered, when the update ends while it
// is open (here the radio's cable is pulled): the window stays, nothing new
// starts, and the end is shown as any other.
TEST_F(MainWindowTest, QuestionsGoWhenTheUpdateEndsMeanwhile) {
  const QString sample = QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf");
  for (const char* asked : {"closeQuestion", "stopQuestion", "replaceQuestion"}) {
    SCOPED_TRACE(asked);
    PtyPair radio;
    ASSERT_TRUE(radio.IsOpen()) << radio.Error();
    auto window = MakeWindow("0", radio.SlavePath());
    window->show();
    StartUpdateUntilTheErase(*window, radio);
    const OperationId update = window->Session().CurrentOperation();
    if (std::string_view(asked) == "closeQuestion") {
      EXPECT_FALSE(window->close());
    } else if (std::string_view(asked) == "stopQuestion") {
      ASSERT_TRUE(Trigger(*window, "stopAction"));
    } else {
      ASSERT_TRUE(Trigger(*window, "updateRadioAction"));
      ChooseFile(window->FileDialog(), sample);
    }
    ASSERT_NE(WaitForQuestion(*window, asked), nullptr);
    radio.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !window->Session().IsRunning(); }, kShowBound));
    EXPECT_EQ(window->Question(), nullptr);
    EXPECT_TRUE(
        VisibleDialogs().contains(WaitForDialog(QStringLiteral("outcome%1").arg(kDialogCommFailure), kShowBound)));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Session().CurrentOperation(), update);
    for (QDialog* dialog : VisibleDialogs()) dialog->close();
  }
}

// A firmware file is taken as a copy whatever the file manager proposes: a
// drop taken as a move lets it delete the user's file.
TEST_F(MainWindowTest, DroppedFileIsTakenAsACopyOnly) {
  auto window = MakeWindow("0");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QUrl sample = QUrl::fromLocalFile(QStringLiteral(FLASH_SOURCE_DIR "/samples/720-demo.ruf"));
  Qt::DropAction taken = Qt::IgnoreAction;
  ASSERT_TRUE(Drop(*window, {sample}, Qt::MoveAction | Qt::CopyAction, &taken));
  EXPECT_EQ(taken, Qt::CopyAction);
  ASSERT_NE(window->DropChoice(), nullptr);
  window->DropChoice()->close();
  EXPECT_FALSE(Drop(*window, {sample}, Qt::MoveAction));
  EXPECT_FALSE(Drop(*window, {sample}, Qt::LinkAction));
}

// Settings that cannot be written are lost: the person is told in a box,
// with the file and the reason, before the window goes; a program told to
// end (a signal) says it on standard error alone.
TEST_F(MainWindowTest, SettingsThatCannotBeSavedAreSaidBeforeTheWindowCloses) {
  const std::filesystem::path ini = dir_.path() / "gone" / "update.ini";
  auto window = std::make_unique<MainWindow>(MainWindow::Files{ini, dir_ / "comms.txt"});
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_FALSE(window->close());
  auto* box = static_cast<QMessageBox*>(WaitForDialog(QStringLiteral("settingsNotSaved"), kShowBound));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QString::fromStdString("The settings cannot be saved to " + ini.string() +
                                                " (No such file or directory): the port, the radio's address and "
                                                "error checking chosen in this run are lost."));
  ExpectTidyMessageBox(*window, *box);
  EXPECT_TRUE(window->isVisible());
  box->accept();
  ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }, kShowBound));

  window = std::make_unique<MainWindow>(MainWindow::Files{ini, dir_ / "comms.txt"});
  window->show();
  window->CloseWithoutQuestion("The program was ended by SIGTERM");
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(VisibleDialog(QStringLiteral("settingsNotSaved")), nullptr);
}

}  // namespace
