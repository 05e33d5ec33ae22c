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
#include <map>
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

class MainWindow : public QMainWindow, private SessionEvents {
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

  // Every command, from the menu, a shortcut or anywhere else, goes through
  // here: carried out when it is enabled, else dropped (false).
  bool Command(int id);
  bool IsCommandEnabled(int id) const;
  // The program was started with an argument: error checking goes off.
  void IgnoreErrorsFromCommandLine();

  const Settings& CurrentSettings() const { return settings_; }
  Settings& CurrentSettings() { return settings_; }
  const FlashSession& Session() const { return station_->Session(); }
  SplashArea* Area() const { return area_; }
  LogView* Log() const;
  StatusPanes* Panes() const { return panes_; }
  // The menu item of a command; null for the commands without one.
  QAction* MenuAction(int id) const;
  // The file dialog of the operation being started, while it is open.
  QFileDialog* FileDialog() const { return fileDialog_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  QAction* AddCommand(QMenu* menu, const char* text, int id);

  void OnUpdateRadio();
  void OnVerifyProgram();
  void OnTestMode();
  void OnQueryMode();
  void OnQuit();
  void OnSetup();
  void OnAbout();
  void OnToggleIgnoreErrors();

  void StartMode(Mode mode, const QString& paneText);
  void PrepareForOperation(const QString& paneText);
  void BeginOperation(Mode mode, const QString& path);
  void ShowOutcome(const SessionResult& result);

  // SessionEvents
  void OnStarted(const OperationStarted& event) override;
  void OnIdentified(const RadioIdentified& event) override;
  void OnProgress(const LinesProcessed& event) override;
  void OnLog(const LogLine& event) override;
  void OnMessage(OperationId operation, std::string_view text) override;
  void OnSlotQuestion(OperationId operation) override;
  void OnFinished(const OperationFinished& event) override;
  // The panes as the events of the operation shown made them.
  void ShowStatusTexts();

  Files files_;
  Settings settings_;
  SplashArea* area_;
  StatusPanes* panes_;
  std::map<int, QAction*> menuActions_;
  QPointer<QFileDialog> fileDialog_;
  // An outcome dialog is open: a second end of processing opens none.
  bool outcomeShowing_ = false;
  StatusTexts statusTexts_;

  std::unique_ptr<FlashStation> station_;
};
