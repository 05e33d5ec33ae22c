#pragma once
// The program's one window: the menu, the splash picture and then the log
// view, and the three-pane status bar. It is a front end of the flash
// session: its commands start operations, and it shows what the session
// reports. The settings are read when it is created and written when it is
// destroyed; it can be closed at any time, also during an operation.

#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>

#include "app/common/flash_station.h"
#include "app/common/status_texts.h"
#include "engine/flash_session.h"
#include "settings/settings.h"

class LogView;
class QAction;
class SplashArea;
class StatusPanes;

inline constexpr const char* kMainWindowTitle = "Halvern Quillet Flash Update Utility";

// The window's commands are the actions it owns, each found by its object
// name: "updateRadioAction", "verifyProgramAction", "quitAction",
// "setupAction", "stopOnErrorsAction", "aboutAction" in the menu, and
// "testModeAction" and "queryModeAction", which no menu item carries.
class MainWindow : public QMainWindow, private SessionEvents {
  Q_OBJECT

 public:
  // Where the window keeps its settings and the session its traffic log.
  struct Files {
    std::filesystem::path settings;
    std::string trafficLog = "comms.txt";
  };
  // "update.ini" and "comms.txt" in the working directory.
  static Files WorkingDirectoryFiles();

  explicit MainWindow(Files files = WorkingDirectoryFiles());
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The program was started with an argument: error checking goes off.
  void IgnoreErrorsFromCommandLine();

  const Settings& CurrentSettings() const { return settings_; }
  const FlashSession& Session() const { return station_->Session(); }
  SplashArea* Area() const { return area_; }
  LogView* Log() const;
  StatusPanes* Panes() const { return panes_; }
  // The file dialog of the operation being started, while it is open.
  QFileDialog* FileDialog() const { return fileDialog_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void UpdateRadio();
  void VerifyProgram();
  void TestMode();
  // Starts nothing and changes nothing that is shown: the next mode command
  // replaces it, and every operation names its own mode.
  void QueryMode();
  void Quit();
  void ShowSetup();
  void ShowAbout();
  // Error checking off when it was on, on when it was off; a hand-edited
  // value other than 0 or 1 counts as on.
  void ToggleErrorChecking();

 private:
  QAction* MakeAction(const char* objectName, const char* text, void (MainWindow::*slot)());
  void BuildMenu();
  // Verify Program and Stop On Errors as the setting is now.
  void ShowErrorChecking();

  void StartMode(Mode mode);
  void PrepareForOperation(Mode mode);
  void BeginOperation(Mode mode, const QString& path);
  void ShowOutcome(const SessionResult& result);
  void ShowStatus();

  // SessionEvents
  void OnStarted(const OperationStarted& event) override;
  void OnIdentified(const RadioIdentified& event) override;
  void OnProgress(const LinesProcessed& event) override;
  void OnLog(const LogLine& event) override;
  void OnMessage(OperationId operation, std::string_view text) override;
  void OnSlotQuestion(OperationId operation) override;
  void OnFinished(const OperationFinished& event) override;

  Files files_;
  Settings settings_;
  SplashArea* area_;
  StatusPanes* panes_;
  StatusTexts statusTexts_;
  QAction* updateRadio_;
  QAction* verifyProgram_;
  QAction* quit_;
  QAction* setup_;
  QAction* stopOnErrors_;
  QAction* about_;
  QAction* testMode_;
  QAction* queryMode_;
  QPointer<QFileDialog> fileDialog_;
  // An outcome dialog is open: a second end of processing opens none.
  bool outcomeShowing_ = false;

  std::unique_ptr<FlashStation> station_;
};
