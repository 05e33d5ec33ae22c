// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/common/dialog_texts.h"
#include "app/gui/about_dialog.h"
#include "app/gui/art.h"
#include "app/gui/dialog_look.h"
#include "app/gui/log_view.h"
#include "app/gui/personality_dialog.h"
#include "app/gui/port_field.h"
#include "app/gui/result_dialog.h"
#include "app/gui/splash_area.h"
#include "app/gui/status_panes.h"
#include "engine/operation_policy.h"

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 560;

constexpr const char* kWindowClosed = "The window was closed";

// The one firmware file a drag carries, or nullopt: several files, a file
// of another kind, or something that is no local file are not taken.
std::optional<QString> DraggedFirmwareFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return std::nullopt;
  const QString path = url.toLocalFile();
  if (!path.endsWith(QLatin1String(".ruf"), Qt::CaseInsensitive)) return std::nullopt;
  return path;
}

// A firmware file is taken as a copy, never moved: a file manager that
// honours a move deletes what it thinks it has handed over.
std::optional<QString> TakeAsCopy(QDropEvent* event) {
  std::optional<QString> path = DraggedFirmwareFile(event->mimeData());
  if (!path || !(event->possibleActions() & Qt::CopyAction)) return std::nullopt;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return path;
}

}  // namespace

MainWindow::Files MainWindow::WorkingDirectoryFiles() { return Files{CurrentSettingsFilePath(), "comms.txt"}; }

MainWindow::MainWindow(Files files)
    : files_(std::move(files)),
      area_(new SplashArea(this)),
      panes_(new StatusPanes(this)),
      updateRadio_(MakeAction("updateRadioAction", "&Update Radio", &MainWindow::UpdateRadio)),
      verifyProgram_(MakeAction("verifyProgramAction", "&Verify Program", &MainWindow::VerifyProgram)),
      identifyRadio_(MakeAction("identifyRadioAction", "&Identify Radio", &MainWindow::IdentifyRadio)),
      stop_(MakeAction("stopAction", "&Stop", &MainWindow::Stop)),
      quit_(MakeAction("quitAction", "&Quit", &MainWindow::Quit)),
      setup_(MakeAction("setupAction", "&Setup...", &MainWindow::ShowSetup)),
      stopOnErrors_(MakeAction("stopOnErrorsAction", "Stop On &Errors", &MainWindow::ToggleErrorChecking)),
      verifyAfterUpdate_(
          MakeAction("verifyAfterUpdateAction", "&Verify After Update", &MainWindow::ToggleVerifyAfterUpdate)),
      about_(MakeAction("aboutAction", "&About Update", &MainWindow::ShowAbout)),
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
  // Files dropped anywhere on the window are the window's, the log's too.
  setAcceptDrops(true);
  Log()->setAcceptDrops(false);
  Log()->viewport()->setAcceptDrops(false);
  // A settings file that cannot be read leaves the defaults, as a missing one
  // does, and the user is told once the window is up.
  if (const std::error_code error = LoadSettings(files_.settings, settings_))
    startupNotice_ = SettingsNotReadText(files_.settings, error);
  RememberPort(settings_.comPort);
  ShowSettings();
  FitToScreen();
}

void MainWindow::FitToScreen() {
  QSize size(kDefaultWidth, kDefaultHeight);
  const QScreen* screen = this->screen();
  if (screen == nullptr) return resize(size);
  // Room for the frame the window manager adds: the close box and the
  // status bar stay on the screen.
  constexpr QSize kFrameAllowance(16, 48);
  const QRect room = screen->availableGeometry();
  size = size.boundedTo(room.size() - kFrameAllowance);
  resize(size);
  const QSize outer = size + kFrameAllowance;
  move(room.left() + (room.width() - outer.width()) / 2, room.top() + (room.height() - outer.height()) / 2);
}

MainWindow::~MainWindow() {
  if (Session().IsRunning()) StopRunning("The program ended");
  station_.reset();
  // A window that never closed (the program ended around it) still keeps
  // its settings; there is no one to tell but the terminal.
  if (settingsSaved_) return;
  if (const std::error_code error = SaveSettings(files_.settings, settings_))
    std::fprintf(stderr, "flash-update: %s\n", SettingsNotSavedText(files_.settings, error).c_str());
}

LogView* MainWindow::Log() const { return area_->Log(); }

QAction* MainWindow::MakeAction(const char* objectName, const char* text, void (MainWindow::*slot)()) {
  auto* action = new QAction(QString::fromLatin1(text), this);
  action->setObjectName(QLatin1String(objectName));
  connect(action, &QAction::triggered, this, slot);
  return action;
}

void MainWindow::BuildMenu() {
  // The keys the menu has always shown beside its items now act: F3 only
  // while Verify Program does, as a disabled action takes no key.
  updateRadio_->setShortcut(Qt::Key_F2);
  verifyProgram_->setShortcut(Qt::Key_F3);
  quit_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  QMenu* process = menuBar()->addMenu(QStringLiteral("&Process"));
  process->addAction(updateRadio_);
  process->addAction(verifyProgram_);
  // Asks the radio what it is, and nothing else: the cable check before an update.
  process->addAction(identifyRadio_);
  // Escape stops what runs; the status bar has a button for it too.
  stop_->setShortcut(Qt::Key_Escape);
  stop_->setEnabled(false);
  process->addAction(stop_);
  panes_->SetStopAction(stop_);
  panes_->SetSetupAction(setup_);
  process->addSeparator();
  process->addAction(quit_);
  QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
  settings->addAction(setup_);
  // Checked while the radio's answers stop an operation; choosing it turns
  // that off or on at once, as Setup's box of the same name does on OK.
  stopOnErrors_->setCheckable(true);
  settings->addAction(stopOnErrors_);
  // Checked while Update Radio reads the flash back once the update has
  // succeeded; grey while a verify is not offered.
  verifyAfterUpdate_->setCheckable(true);
  settings->addAction(verifyAfterUpdate_);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  about_->setShortcut(Qt::Key_F1);
  help->addAction(about_);
  // No menu item carries these two; they belong to the window all the same.
  addAction(testMode_);
  addAction(queryMode_);
}

void MainWindow::ShowSettings() {
  const ErrorChecking checking = settings_.Checking();
  // A disabled action drops its command whatever sends it.
  verifyProgram_->setEnabled(WindowOffersVerify(checking));
  stopOnErrors_->setChecked(checking != ErrorChecking::Ignored);
  verifyAfterUpdate_->setEnabled(WindowOffersVerify(checking));
  verifyAfterUpdate_->setChecked(settings_.verifyAfterUpdate);
  // Where the next operation goes, in sight beside what it does.
  const LinkSettings link = settings_.Link();
  panes_->SetTarget(link.kind == LinkKind::Udp
                        ? QStringLiteral("%1:%2").arg(FromBytes(link.ipAddress)).arg(link.udpPort)
                        : FromBytes(settings_.comPort));
}

void MainWindow::RememberPort(const std::string& port) {
  if (IsDevicePath(port) && std::find(knownPorts_.begin(), knownPorts_.end(), port) == knownPorts_.end())
    knownPorts_.push_back(port);
}

void MainWindow::IgnoreErrorsFromCommandLine() {
  settings_.stopOnErrors = kStopOnErrorsIgnored;
  ShowSettings();
}

void MainWindow::UpdateRadio() { StartMode(Mode::Program); }

void MainWindow::VerifyProgram() { StartMode(Mode::Verify); }

void MainWindow::TestMode() { StartMode(Mode::Test); }

// Kept because scripts that drive the window by its actions may send it; no operation has a query mode.
void MainWindow::QueryMode() {}

void MainWindow::IdentifyRadio() {
  if (fileDialog_) fileDialog_->close();
  PrepareForOperation(Mode::Identify);
  FlashRequest request;
  request.mode = Mode::Identify;
  request.link = settings_.Link();
  station_->Session().Start(request);
}

void MainWindow::Stop() {
  if (!Session().IsRunning()) return;
  const auto stop = [this] {
    // A radio left without its program is a warning; one left as it was is not.
    const QMessageBox::Icon icon = Session().WhatStoppingLeaves() == LeftInRadio::AsItWas ? QMessageBox::NoIcon
                                                                                          : QMessageBox::Warning;
    MakeMessageBox(this, icon, StopRunning("Stopped by the user"), QMessageBox::Ok)->open();
  };
  if (Session().IsRewritingFlash())
    AskAboutUpdate("stopQuestion", kStopDuringUpdateText, stop);
  else
    stop();
}

std::string MainWindow::StopRunning(std::string_view what) {
  std::string text = StoppedText(what, Session().WhatStoppingLeaves());
  station_->Session().Abort(text);
  return text;
}

void MainWindow::Quit() { close(); }

void MainWindow::ToggleVerifyAfterUpdate() {
  settings_.verifyAfterUpdate = !settings_.verifyAfterUpdate;
  ShowSettings();
}

void MainWindow::ToggleErrorChecking() {
  settings_.stopOnErrors = settings_.stopOnErrors == kStopOnErrorsIgnored ? kStopOnErrorsChecked : kStopOnErrorsIgnored;
  ShowSettings();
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
  values.knownPorts = knownPorts_;
  values.stopOnErrors = settings_.Checking() != ErrorChecking::Ignored;
  auto* dialog = new SetupDialog(this, values, portLister_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Cancel changes nothing at all, the interface included.
  connect(dialog, &QDialog::finished, this, [this, dialog, values](int result) {
    if (result != QDialog::Accepted) return;
    const SetupValues& chosen = dialog->Values();
    // A value the box did not change stays as stored (a hand-edited 2 too).
    if (chosen.stopOnErrors != values.stopOnErrors)
      settings_.stopOnErrors = chosen.stopOnErrors ? kStopOnErrorsChecked : kStopOnErrorsIgnored;
    settings_.comPort = chosen.comPort;
    settings_.passcode = static_cast<std::int32_t>(chosen.passcode);
    settings_.ipAddress = chosen.ipAddress;
    settings_.udpPort = static_cast<std::int32_t>(chosen.udpPort);
    settings_.activeInterface = chosen.ethernet && !chosen.serial ? LinkKind::Udp : LinkKind::Serial;
    RememberPort(settings_.comPort);
    ShowSettings();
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

  // The desktop's own dialog where it has one.
  auto* dialog = new QFileDialog(this, QStringLiteral("Select Firmware Update File"));
  dialog->setObjectName(QStringLiteral("fileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters({QStringLiteral("Firmware Files(*.ruf)"), QStringLiteral("All Files(*.*)")});
  dialog->setDefaultSuffix(QStringLiteral("ruf"));
  if (!lastFolder_.isEmpty()) dialog->setDirectory(lastFolder_);
  dialog->selectFile(QStringLiteral("*.ruf"));
  connect(dialog, &QDialog::finished, this, [this, dialog, mode, prepared](int result) {
    const QStringList files = dialog->selectedFiles();
    if (fileDialog_ == dialog) fileDialog_ = nullptr;
    if (result == QDialog::Accepted && !files.isEmpty()) {
      StartWithFile(mode, files.front());
    } else if (prepared) {
      statusTexts_.FileChoiceEnded(mode);
      ShowStatus();
    }
  });
  fileDialog_ = dialog;
  dialog->open();
}

void MainWindow::StartWithFile(Mode mode, const QString& path) {
  if (fileDialog_) fileDialog_->close();
  if (!Session().IsRewritingFlash()) return ReplaceRunningWith(mode, path);
  AskAboutUpdate("replaceQuestion", kReplaceDuringUpdateText, [this, mode, path] {
    StopRunning("Stopped by the user to start another operation");
    ReplaceRunningWith(mode, path);
  });
}

void MainWindow::ReplaceRunningWith(Mode mode, const QString& path) {
  if (Session().IsRunning()) StopRunning("Replaced by a new operation");
  PrepareForOperation(mode);
  BeginOperation(mode, path);
  statusTexts_.FileChoiceEnded(mode);
  ShowStatus();
}

void MainWindow::PrepareForOperation(Mode mode) {
  statusTexts_.ChoosingFile(mode);
  ShowStatus();
  area_->ShowLog();
  Log()->Clear();
}

void MainWindow::BeginOperation(Mode mode, const QString& path) {
  const QFileInfo file(path);
  lastFolder_ = file.absolutePath();
  FlashRequest request;
  request.mode = mode;
  request.filePath = file.absoluteFilePath().toStdString();
  request.errorChecking = settings_.Checking();
  request.link = settings_.Link();
  // A read-back is done only where a verify is offered.
  request.verifyAfterProgram = settings_.verifyAfterUpdate && WindowOffersVerify(request.errorChecking);
  station_->Session().Start(request);
}

void MainWindow::ShowOutcome(const SessionResult& result) {
  const std::optional<int> resource = OutcomeDialog(result);
  if (!resource) return;
  if (*resource == kDialogCommFailure) {
    // Its words say what the operation left in the radio.
    auto* dialog =
        new ResultDialog(this, *resource, OutcomeAdvice(result).value_or(std::string_view{}), OutcomeText(result));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The progress goes again as the failure is acknowledged, unless a new
    // operation runs meanwhile: pane 0 is its.
    connect(dialog, &QDialog::finished, this, [this] {
      if (Session().IsRunning()) return;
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

void MainWindow::CloseWithoutQuestion(std::string what) {
  closeReason_ = std::move(what);
  close();
}

QMessageBox* MainWindow::CloseQuestion() const {
  return question_ && question_->objectName() == QLatin1String("closeQuestion") ? question_.data() : nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Stopping an update half-way may leave the radio with no program: that
  // is asked first. Anything else closes at once.
  if (!closeReason_ && Session().IsRewritingFlash()) {
    event->ignore();
    AskAboutUpdate("closeQuestion", kCloseDuringUpdateText, [this] { CloseWithoutQuestion(kWindowClosed); });
    return;
  }
  if (question_) question_->close();
  if (Session().IsRunning()) StopRunning(closeReason_.value_or(kWindowClosed));
  if (!SaveSettingsOnClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

bool MainWindow::SaveSettingsOnClose() {
  if (settingsSaved_) return true;
  settingsSaved_ = true;
  const std::error_code error = SaveSettings(files_.settings, settings_);
  if (!error) return true;
  const std::string text = SettingsNotSavedText(files_.settings, error);
  std::fprintf(stderr, "flash-update: %s\n", text.c_str());
  // Told to end (a logout, a signal): nobody may be there to read a box.
  if (closeReason_) return true;
  QMessageBox* box = MakeMessageBox(this, QMessageBox::Warning, text, QMessageBox::Ok);
  box->setObjectName(QStringLiteral("settingsNotSaved"));
  connect(box, &QMessageBox::finished, this, [this] { close(); });
  box->open();
  return false;
}

void MainWindow::AskAboutUpdate(const char* name, std::string_view text, std::function<void()> onYes) {
  // Asked twice, the same question is brought forward, not asked again.
  if (question_ && question_->objectName() == QLatin1String(name)) {
    question_->raise();
    question_->activateWindow();
    return;
  }
  if (question_) question_->close();
  QMessageBox* question = MakeMessageBox(this, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No);
  question->setObjectName(QLatin1String(name));
  // Return, Escape and the box's own close box keep the update going.
  question->setDefaultButton(QMessageBox::No);
  question->setEscapeButton(QMessageBox::No);
  const OperationId about = Session().CurrentOperation();
  connect(question, &QMessageBox::finished, this, [this, question, about, onYes = std::move(onYes)] {
    if (question_ == question) question_ = nullptr;
    if (question->clickedButton() != question->button(QMessageBox::Yes)) return;
    // A Yes about an update that has ended meanwhile stops nothing.
    if (Session().CurrentOperation() != about || !Session().IsRewritingFlash()) return;
    onYes();
  });
  question_ = question;
  questionAbout_ = about;
  question->open();
}

bool MainWindow::event(QEvent* event) {
  // The status bar shows what the program writes there, never menu prompts.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (startupNotice_ && windowHandle() != nullptr) windowHandle()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panes_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    area_->SetStripBelow(panes_->isVisible() ? panes_->height() : 0);
  // The window is on the screen where the window manager placed it: a box
  // centred over it now is centred over what the person sees.
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    ShowStartupNotice();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::ShowStartupNotice() {
  if (!startupNotice_) return;
  // After the expose has been handled, with the window's frame in place.
  QTimer::singleShot(0, this, [this, text = *startupNotice_] { ShowMessage(this, text); });
  startupNotice_.reset();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { TakeAsCopy(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { TakeAsCopy(event); }

void MainWindow::dropEvent(QDropEvent* event) {
  const std::optional<QString> path = TakeAsCopy(event);
  if (!path) return;
  ShowFileChoice(*path, mapToGlobal(event->position().toPoint()));
}

void MainWindow::OfferFile(const QString& path) { ShowFileChoice(path, mapToGlobal(rect().center())); }

void MainWindow::ShowFileChoice(const QString& path, QPoint where) {
  if (dropChoice_) dropChoice_->close();
  // The same commands as the menu's, the same one greyed.
  auto* choice = new QMenu(this);
  choice->setObjectName(QStringLiteral("dropChoice"));
  choice->setAttribute(Qt::WA_DeleteOnClose);
  QAction* update = choice->addAction(QStringLiteral("&Update Radio"));
  update->setObjectName(QStringLiteral("dropUpdateAction"));
  connect(update, &QAction::triggered, this, [this, file = path] { StartWithFile(Mode::Program, file); });
  QAction* verify = choice->addAction(QStringLiteral("&Verify Program"));
  verify->setObjectName(QStringLiteral("dropVerifyAction"));
  verify->setEnabled(verifyProgram_->isEnabled());
  connect(verify, &QAction::triggered, this, [this, file = path] { StartWithFile(Mode::Verify, file); });
  dropChoice_ = choice;
  choice->popup(where);
}

void MainWindow::OnStarted(const OperationStarted& event) {
  // An update's verify half goes on in its log.
  if (!event.followsProgram) Log()->Clear();
  identified_.reset();
  // An identification would take over from the operation, an update half
  // written included: it waits until nothing runs.
  identifyRadio_->setEnabled(false);
  stop_->setEnabled(true);
  if (statusTexts_.Started(event)) ShowStatus();
  totalLines_ = event.totalLines;
  operationStarted_ = std::chrono::steady_clock::now();
}

void MainWindow::OnIdentified(const RadioIdentified& event) {
  if (event.operation == Session().CurrentOperation()) identified_ = event;
  if (statusTexts_.Identified(event)) ShowStatus();
}

void MainWindow::OnProgress(const LinesProcessed& event) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - operationStarted_;
  if (statusTexts_.Progress(event, elapsed.count())) ShowStatus();
}

void MainWindow::OnLog(const LogLine& event) { Log()->Append(event.text); }

void MainWindow::OnMessage(OperationId, std::string_view text) { ShowMessage(this, text); }

void MainWindow::OnSilence(OperationId, int sending, int sendings) {
  if (statusTexts_.Silence(sending, sendings)) ShowStatus();
}

void MainWindow::OnSlotQuestion(OperationId operation) {
  auto* dialog = new PersonalityDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  slotQuestion_ = dialog;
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
  identifyRadio_->setEnabled(true);
  stop_->setEnabled(false);
  // A question about this operation has nothing left to decide.
  if (question_ && questionAbout_ == event.operation) question_->close();
  if (slotQuestion_ && slotQuestion_->isVisible()) slotQuestion_->close();
  if (statusTexts_.Finished(event)) ShowStatus();
  // After the summary and the closing lines: where the radio differs, or
  // the line that failed a test run's file.
  if (const std::string report = FailedRangesLogText(event.result); !report.empty()) Log()->Append(report);
  if (!event.result.fileFault.empty()) Log()->Append(" " + event.result.fileFault + "\r\n");
  if (event.result.outcome == Outcome::Identified && identified_) ShowMessage(this, IdentifiedRadioText(*identified_));
  if (event.result.outcome == Outcome::CommFailure) QApplication::beep();
  ShowOutcome(event.result);
  // The box goes when it is answered; the log keeps how it ended, and why.
  Log()->Append(" " + EndingSentence(event.result, totalLines_) + "\r\n");
}
