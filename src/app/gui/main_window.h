// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one window: the menu, the splash picture and then the log
// view, and the three-pane status bar. It is a front end of the flash
// session: its commands start operations, and it shows what the session
// reports. The settings are read when it is created and written when it
// closes. While an update rewrites the flash nothing stops it without a
// question: closing, Stop, or another operation; anything else stops at
// once. A firmware file dropped on it starts an update or a verify of that
// file.

#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/flash_station.h"
#include "app/common/status_texts.h"
#include "app/gui/setup_dialog.h"
#include "engine/flash_session.h"
#include "settings/settings.h"

class LogView;
class QAction;
class SplashArea;
class StatusPanes;

inline constexpr const char* kMainWindowTitle = "Halvern Quillet Flash Update Utility";

// The window's commands are the actions it owns, each found by its object
// name: "updateRadioAction", "verifyProgramAction", "identifyRadioAction",
// "stopAction", "quitAction", "setupAction", "stopOnErrorsAction",
// "aboutAction" in the menu, and "testModeAction" and "queryModeAction",
// which no menu item carries.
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
  // A file opened from the file manager: the choice of Update Radio and
  // Verify Program that a file dropped on the window gets, over the window.
  void OfferFile(const QString& path);
  // Closes as the close box does, but asks nothing: the program was told to
  // end (a signal). A running operation is stopped; what stopped it ("The
  // program was ended by SIGTERM") goes into its log and trace.
  void CloseWithoutQuestion(std::string what);
  // Where Setup finds this machine's serial ports.
  void SetPortLister(PortLister lister) { portLister_ = std::move(lister); }

  const Settings& CurrentSettings() const { return settings_; }
  const FlashSession& Session() const { return station_->Session(); }
  SplashArea* Area() const { return area_; }
  LogView* Log() const;
  StatusPanes* Panes() const { return panes_; }
  // The file dialog of the operation being started, while it is open.
  QFileDialog* FileDialog() const { return fileDialog_; }
  // The question before closing, stopping or replacing an update, while it
  // is open; each is named for what it asks: "closeQuestion",
  // "stopQuestion", "replaceQuestion".
  QMessageBox* Question() const { return question_; }
  QMessageBox* CloseQuestion() const;
  // The choice of command for a dropped file, while it is open.
  QMenu* DropChoice() const { return dropChoice_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void UpdateRadio();
  void VerifyProgram();
  void IdentifyRadio();
  void TestMode();
  // Starts nothing and changes nothing that is shown: the next mode command
  // replaces it, and every operation names its own mode.
  void QueryMode();
  // Stops the running operation; an update that rewrites the flash only
  // when the person says so.
  void Stop();
  void Quit();
  void ShowSetup();
  void ShowAbout();
  // Error checking off when it was on, on when it was off; a hand-edited
  // value other than 0 or 1 counts as on.
  void ToggleErrorChecking();
  // Update Radio reads the flash back once it has succeeded, or no longer does.
  void ToggleVerifyAfterUpdate();

 private:
  QAction* MakeAction(const char* objectName, const char* text, void (MainWindow::*slot)());
  void BuildMenu();
  // Verify Program, Stop On Errors, Verify After Update and the target in the
  // status bar as the settings are now.
  void ShowSettings();
  // The window's size and place within the screen it opens on, at any scale.
  void FitToScreen();
  // A device path the settings name stays in Setup's list for the rest of the run.
  void RememberPort(const std::string& port);

  void StartMode(Mode mode);
  // The mode's operation on a file chosen (dropped on the window, or picked
  // in the file dialog), in place of the one that runs: an update that
  // rewrites the flash gives way only when the person says so.
  void StartWithFile(Mode mode, const QString& path);
  // The choice for a file dropped or opened, popped up at where (global).
  void ShowFileChoice(const QString& path, QPoint where);
  void ReplaceRunningWith(Mode mode, const QString& path);
  void PrepareForOperation(Mode mode);
  void BeginOperation(Mode mode, const QString& path);
  // Stops the running operation at once; what stopped it and what that
  // leaves in the radio go into its log and trace.
  std::string StopRunning(std::string_view what);
  void ShowOutcome(const SessionResult& result);
  void ShowStatus();
  // The question about the running update, named name: onYes runs on Yes,
  // while that update still runs. A question asked before goes, unanswered.
  void AskAboutUpdate(const char* name, std::string_view text, std::function<void()> onYes);
  // Writes the settings as the window closes; false when they could not be
  // written and the person is being told (the window closes once told).
  bool SaveSettingsOnClose();
  // A notice of the start-up shows once the window is up, centred over it.
  void ShowStartupNotice();

  // SessionEvents
  void OnStarted(const OperationStarted& event) override;
  void OnIdentified(const RadioIdentified& event) override;
  void OnProgress(const LinesProcessed& event) override;
  void OnLog(const LogLine& event) override;
  void OnMessage(OperationId operation, std::string_view text) override;
  void OnSlotQuestion(OperationId operation) override;
  void OnSilence(OperationId operation, int sending, int sendings) override;
  void OnFinished(const OperationFinished& event) override;

  Files files_;
  Settings settings_;
  SplashArea* area_;
  StatusPanes* panes_;
  StatusTexts statusTexts_;
  QAction* updateRadio_;
  QAction* verifyProgram_;
  QAction* identifyRadio_;
  QAction* stop_;
  QAction* quit_;
  QAction* setup_;
  QAction* stopOnErrors_;
  QAction* verifyAfterUpdate_;
  QAction* about_;
  QAction* testMode_;
  QAction* queryMode_;
  std::int32_t totalLines_ = 0;                             // of the operation that runs or ran last
  std::chrono::steady_clock::time_point operationStarted_;  // for the rate so far
  QPointer<QFileDialog> fileDialog_;
  QPointer<QMessageBox> question_;
  OperationId questionAbout_ = 0;  // the update the question is about
  QPointer<QMenu> dropChoice_;
  QPointer<QDialog> slotQuestion_;
  // An outcome dialog is open: a second end of processing opens none.
  bool outcomeShowing_ = false;
  // The folder of the file last chosen, where the file dialog opens.
  QString lastFolder_;
  // The device paths configured since the program started.
  std::vector<std::string> knownPorts_;
  PortLister portLister_ = ListMachineSerialPorts;
  // Why the settings file was not read, until the window is up to say it.
  std::optional<std::string> startupNotice_;
  // Set once closing needs no more question, with what closes the window
  // (a running operation is stopped for it).
  std::optional<std::string> closeReason_;
  // The settings were written (or found unwritable) as the window closed.
  bool settingsSaved_ = false;
  // The radio as an identification found it, until its end shows it.
  std::optional<RadioIdentified> identified_;

  std::unique_ptr<FlashStation> station_;
};
