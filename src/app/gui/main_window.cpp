#include "app/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/common/dialog_texts.h"
#include "app/gui/about_dialog.h"
#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/log_view.h"
#include "app/gui/personality_dialog.h"
#include "app/gui/result_dialog.h"
#include "app/gui/setup_dialog.h"
#include "app/gui/splash_area.h"
#include "app/gui/status_panes.h"
#include "engine/check_request.h"

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 560;

}  // namespace

MainWindow::Files MainWindow::WorkingDirectoryFiles() { return Files{CurrentSettingsFilePath(), "comms.txt"}; }

MainWindow::MainWindow(Files files)
    : files_(std::move(files)),
      area_(new SplashArea(this)),
      panes_(new StatusPanes(this)),
      updateRadio_(MakeAction("updateRadioAction", "&Update Radio\tF2", &MainWindow::UpdateRadio)),
      verifyProgram_(MakeAction("verifyProgramAction", "&Verify Program\tF3", &MainWindow::VerifyProgram)),
      quit_(MakeAction("quitAction", "&Quit\tAlt-X", &MainWindow::Quit)),
      setup_(MakeAction("setupAction", "Setup...", &MainWindow::ShowSetup)),
      stopOnErrors_(MakeAction("stopOnErrorsAction", "Stop On Errors", &MainWindow::ToggleErrorChecking)),
      about_(MakeAction("aboutAction", "&About Update\tF1", &MainWindow::ShowAbout)),
      testMode_(MakeAction("testModeAction", "Test Mode", &MainWindow::TestMode)),
      queryMode_(MakeAction("queryModeAction", "Query Mode", &MainWindow::QueryMode)),
      station_(std::make_unique<FlashStation>(static_cast<SessionEvents&>(*this), files_.trafficLog)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromLatin1(kMainWindowTitle));
  setWindowIcon(ProgramIcon());
  BuildMenu();
  setStatusBar(panes_);
  setCentralWidget(area_);
  panes_->installEventFilter(this);
  ShowStatus();
  // A settings file that cannot be read leaves the defaults, as a missing one
  // does, and the user is told once the window is up.
  if (const std::error_code error = LoadSettings(files_.settings, settings_)) {
    QTimer::singleShot(0, this, [this, text = SettingsNotReadText(files_.settings, error)] { ShowMessage(this, text); });
  }
  ShowErrorChecking();
  resize(kDefaultWidth, kDefaultHeight);
}

MainWindow::~MainWindow() {
  if (Session().IsRunning()) station_->Session().Abort("The program ended: the radio may be partly programmed");
  station_.reset();
  if (const std::error_code error = SaveSettings(files_.settings, settings_))
    std::fprintf(stderr, "flash-update: the settings could not be saved to %s: %s\n", files_.settings.c_str(),
                 error.message().c_str());
}

LogView* MainWindow::Log() const { return area_->Log(); }

QAction* MainWindow::MakeAction(const char* objectName, const char* text, void (MainWindow::*slot)()) {
  auto* action = new QAction(QString::fromLatin1(text), this);
  action->setObjectName(QLatin1String(objectName));
  connect(action, &QAction::triggered, this, slot);
  return action;
}

void MainWindow::BuildMenu() {
  QMenu* process = menuBar()->addMenu(QStringLiteral("&Process"));
  process->addAction(updateRadio_);
  process->addAction(verifyProgram_);
  process->addSeparator();
  process->addAction(quit_);
  QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
  settings->addAction(setup_);
  // Checked while the radio's answers stop an operation; choosing it turns
  // that off or on at once, as Setup's box of the same name does on OK.
  stopOnErrors_->setCheckable(true);
  settings->addAction(stopOnErrors_);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  // F1 is the one key with a command: the F2, F3 and Alt-X of the labels
  // never had one.
  about_->setShortcut(Qt::Key_F1);
  help->addAction(about_);
  // No menu item carries these two; they belong to the window all the same.
  addAction(testMode_);
  addAction(queryMode_);
}

void MainWindow::ShowErrorChecking() {
  const ErrorChecking checking = settings_.Checking();
  // A disabled action drops its command whatever sends it.
  verifyProgram_->setEnabled(!CheckRequest(Mode::Verify, checking));
  stopOnErrors_->setChecked(checking != ErrorChecking::Ignored);
}

void MainWindow::IgnoreErrorsFromCommandLine() {
  settings_.stopOnErrors = kStopOnErrorsIgnored;
  ShowErrorChecking();
}

void MainWindow::UpdateRadio() { StartMode(Mode::Program); }

void MainWindow::VerifyProgram() { StartMode(Mode::Verify); }

void MainWindow::TestMode() { StartMode(Mode::Test); }

void MainWindow::QueryMode() {}

void MainWindow::Quit() { close(); }

void MainWindow::ToggleErrorChecking() {
  settings_.stopOnErrors =
      settings_.stopOnErrors == kStopOnErrorsIgnored ? kStopOnErrorsChecked : kStopOnErrorsIgnored;
  ShowErrorChecking();
}

void MainWindow::ShowSetup() {
  SetupValues values;
  values.comPort = settings_.comPort;
  values.ipAddress = settings_.ipAddress;
  values.serial = settings_.activeInterface == LinkKind::Serial;
  values.ethernet = settings_.activeInterface == LinkKind::Udp;
  // A hand-edited -1 shows as the unsigned number it is, and is refused.
  values.udpPort = static_cast<std::uint32_t>(settings_.udpPort);
  values.passcode = static_cast<std::uint32_t>(settings_.passcode);
  auto* dialog = new SetupDialog(this, values);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Cancel changes nothing at all, the interface included.
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    if (result != QDialog::Accepted) return;
    const SetupValues& chosen = dialog->Values();
    settings_.stopOnErrors = chosen.stopOnErrors ? kStopOnErrorsChecked : kStopOnErrorsIgnored;
    settings_.comPort = chosen.comPort;
    settings_.passcode = static_cast<std::int32_t>(chosen.passcode);
    settings_.ipAddress = chosen.ipAddress;
    settings_.udpPort = static_cast<std::int32_t>(chosen.udpPort);
    settings_.activeInterface = chosen.ethernet && !chosen.serial ? LinkKind::Udp : LinkKind::Serial;
    ShowErrorChecking();
  });
  dialog->open();
}

void MainWindow::ShowAbout() {
  auto* dialog = new AboutDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void MainWindow::StartMode(Mode mode) {
  // A file dialog still open gives way first, so that its mode's text goes
  // before this mode's comes.
  if (fileDialog_) fileDialog_->close();
  // A running operation goes on untouched, its log and its mode shown, until
  // a file is chosen and the new operation takes over.
  const bool prepared = !Session().IsRunning();
  if (prepared) PrepareForOperation(mode);

  auto* dialog = new QFileDialog(this, QStringLiteral("Select Firmware Update File"));
  dialog->setObjectName(QStringLiteral("fileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters({QStringLiteral("Firmware Files(*.ruf)"), QStringLiteral("All Files(*.*)")});
  dialog->setDefaultSuffix(QStringLiteral("ruf"));
  connect(dialog, &QDialog::finished, this, [this, dialog, mode, prepared](int result) {
    const QStringList files = dialog->selectedFiles();
    const bool chosen = result == QDialog::Accepted && !files.isEmpty();
    if (chosen && !prepared) PrepareForOperation(mode);
    if (chosen) BeginOperation(mode, files.front());
    if (chosen || prepared) {
      statusTexts_.FileChoiceEnded(mode);
      ShowStatus();
    }
  });
  fileDialog_ = dialog;
  dialog->open();
}

void MainWindow::PrepareForOperation(Mode mode) {
  statusTexts_.ChoosingFile(mode);
  ShowStatus();
  area_->ShowLog();
  Log()->Clear();
}

void MainWindow::BeginOperation(Mode mode, const QString& path) {
  FlashRequest request;
  request.mode = mode;
  request.filePath = QFileInfo(path).absoluteFilePath().toStdString();
  request.errorChecking = settings_.Checking();
  request.link = settings_.Link();
  station_->Session().Start(request);
}

void MainWindow::ShowOutcome(const SessionResult& result) {
  const std::optional<int> resource = OutcomeDialog(result);
  if (!resource) return;
  if (*resource == kDialogCommFailure) {
    auto* dialog = new ResultDialog(this, *resource);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The progress goes again as the failure is acknowledged, even where a
    // new operation has written it since.
    connect(dialog, &QDialog::finished, this, [this] {
      statusTexts_.ClearProgress();
      ShowStatus();
    });
    dialog->open();
    return;
  }
  if (outcomeShowing_) return;
  outcomeShowing_ = true;
  statusTexts_.ClearProgress();
  ShowStatus();
  auto* dialog = new ResultDialog(this, *resource);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this] { outcomeShowing_ = false; });
  dialog->open();
}

void MainWindow::ShowStatus() { panes_->Show(statusTexts_); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // Never refused: an operation that runs is abandoned with the window.
  if (Session().IsRunning()) station_->Session().Abort("The window was closed: the radio may be partly programmed");
  event->accept();
}

bool MainWindow::event(QEvent* event) {
  // The status bar shows what the program writes there, never menu prompts.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panes_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    area_->SetStripBelow(panes_->isVisible() ? panes_->height() : 0);
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OnStarted(const OperationStarted&) {
  Log()->Clear();
  panes_->HideProgress();
}

void MainWindow::OnIdentified(const RadioIdentified& event) {
  if (statusTexts_.Identified(event)) ShowStatus();
}

void MainWindow::OnProgress(const LinesProcessed& event) {
  if (statusTexts_.Progress(event)) ShowStatus();
  panes_->ShowProgress(event.done, event.total);
}

void MainWindow::OnLog(const LogLine& event) { Log()->Append(event.text); }

void MainWindow::OnMessage(OperationId, std::string_view text) { ShowMessage(this, text); }

void MainWindow::OnSlotQuestion(OperationId operation) {
  auto* dialog = new PersonalityDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this, dialog, operation] {
    // Only the operation that asked takes the answer.
    if (operation != Session().CurrentOperation()) return;
    if (dialog->Selection() != kNoPersonality)
      station_->Session().ChooseSlot(dialog->Selection());
    else
      station_->Session().CancelSlot();
  });
  dialog->open();
}

void MainWindow::OnFinished(const OperationFinished& event) {
  panes_->HideProgress();
  if (statusTexts_.Finished(event)) ShowStatus();
  if (event.result.outcome == Outcome::CommFailure) QApplication::beep();
  ShowOutcome(event.result);
}
