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
#include "app/gui/command_ids.h"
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
      station_(std::make_unique<FlashStation>(static_cast<SessionEvents&>(*this), files_.trafficLog)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromLatin1(kMainWindowTitle));
  setWindowIcon(ProgramIcon());
  BuildMenu();
  setStatusBar(panes_);
  setCentralWidget(area_);
  panes_->installEventFilter(this);
  // A settings file that cannot be read leaves the defaults, as a missing one
  // does, and the user is told once the window is up.
  if (const std::error_code error = LoadSettings(files_.settings, settings_)) {
    QTimer::singleShot(0, this, [this, text = SettingsNotReadText(files_.settings, error)] { ShowMessage(this, text); });
  }
  MenuAction(kCommandVerifyProgram)->setEnabled(IsCommandEnabled(kCommandVerifyProgram));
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

QAction* MainWindow::MenuAction(int id) const {
  const auto found = menuActions_.find(id);
  return found == menuActions_.end() ? nullptr : found->second;
}

void MainWindow::BuildMenu() {
  QMenu* process = menuBar()->addMenu(QStringLiteral("&Process"));
  AddCommand(process, "&Update Radio\tF2", kCommandUpdateRadio);
  AddCommand(process, "&Verify Program\tF3", kCommandVerifyProgram);
  process->addSeparator();
  AddCommand(process, "&Quit\tAlt-X", kCommandQuit);
  // The state of Verify Program shows the next time the menu opens.
  connect(process, &QMenu::aboutToShow, this, [this] {
    MenuAction(kCommandVerifyProgram)->setEnabled(IsCommandEnabled(kCommandVerifyProgram));
  });
  QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
  AddCommand(settings, "Setup...", kCommandSetup);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  // F1 is the one key with a command: the F2, F3 and Alt-X of the labels
  // never had one.
  AddCommand(help, "&About Update\tF1", kCommandAbout)->setShortcut(Qt::Key_F1);
}

QAction* MainWindow::AddCommand(QMenu* menu, const char* text, int id) {
  QAction* action = menu->addAction(QString::fromLatin1(text));
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { Command(id); });
  menuActions_[id] = action;
  return action;
}

bool MainWindow::IsCommandEnabled(int id) const {
  switch (id) {
    case kCommandVerifyProgram:
      // Verifying means nothing while the radio's answers go unchecked.
      return !CheckRequest(Mode::Verify, settings_.Checking());
    case kCommandUpdateRadio:
    case kCommandQueryMode:
    case kCommandQuit:
    case kCommandSetup:
    case kCommandAbout:
    case kCommandTestMode:
    case kCommandToggleIgnoreErrors:
      return true;
    default:
      return false;
  }
}

bool MainWindow::Command(int id) {
  if (!IsCommandEnabled(id)) return false;
  switch (id) {
    case kCommandUpdateRadio: OnUpdateRadio(); break;
    case kCommandVerifyProgram: OnVerifyProgram(); break;
    case kCommandTestMode: OnTestMode(); break;
    case kCommandQueryMode: OnQueryMode(); break;
    case kCommandQuit: OnQuit(); break;
    case kCommandSetup: OnSetup(); break;
    case kCommandAbout: OnAbout(); break;
    case kCommandToggleIgnoreErrors: OnToggleIgnoreErrors(); break;
    default: return false;
  }
  return true;
}

void MainWindow::IgnoreErrorsFromCommandLine() { settings_.stopOnErrors = kStopOnErrorsIgnored; }

void MainWindow::OnUpdateRadio() { StartMode(Mode::Program, QStringLiteral("Program Flash")); }

void MainWindow::OnVerifyProgram() { StartMode(Mode::Verify, QStringLiteral("Verify Flash")); }

void MainWindow::OnTestMode() { StartMode(Mode::Test, QStringLiteral("TESTING MODE")); }

// The query mode starts nothing and changes nothing that is shown: the next
// mode command replaces it, and every operation names its own mode.
void MainWindow::OnQueryMode() {}

void MainWindow::OnQuit() { close(); }

void MainWindow::OnToggleIgnoreErrors() {
  settings_.stopOnErrors =
      settings_.stopOnErrors == kStopOnErrorsIgnored ? kStopOnErrorsChecked : kStopOnErrorsIgnored;
}

void MainWindow::OnSetup() {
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
  });
  dialog->open();
}

void MainWindow::OnAbout() {
  auto* dialog = new AboutDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void MainWindow::StartMode(Mode mode, const QString& paneText) {
  // A file dialog still open gives way first, so that its mode's text goes
  // before this mode's comes.
  if (fileDialog_) fileDialog_->close();
  // A running operation goes on untouched, its log and its mode shown, until
  // a file is chosen and the new operation takes over.
  const bool prepared = !Session().IsRunning();
  if (prepared) PrepareForOperation(paneText);

  auto* dialog = new QFileDialog(this, QStringLiteral("Select Firmware Update File"));
  dialog->setObjectName(QStringLiteral("fileDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters({QStringLiteral("Firmware Files(*.ruf)"), QStringLiteral("All Files(*.*)")});
  dialog->setDefaultSuffix(QStringLiteral("ruf"));
  connect(dialog, &QDialog::finished, this, [this, dialog, mode, paneText, prepared](int result) {
    const QStringList files = dialog->selectedFiles();
    const bool chosen = result == QDialog::Accepted && !files.isEmpty();
    if (chosen && !prepared) PrepareForOperation(paneText);
    if (chosen) BeginOperation(mode, files.front());
    // The verify and test texts show only while the file is chosen.
    if ((chosen || prepared) && mode != Mode::Program) panes_->SetPaneText(2, QString());
  });
  fileDialog_ = dialog;
  dialog->open();
}

void MainWindow::PrepareForOperation(const QString& paneText) {
  panes_->SetPaneText(2, paneText);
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
    connect(dialog, &QDialog::finished, this, [this] { panes_->SetPaneText(0, QString()); });
    dialog->open();
    return;
  }
  if (outcomeShowing_) return;
  outcomeShowing_ = true;
  panes_->SetPaneText(0, QString());
  auto* dialog = new ResultDialog(this, *resource);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this] { outcomeShowing_ = false; });
  dialog->open();
}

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
  statusTexts_.SetPane(StatusTexts::kModePane, panes_->PaneText(StatusTexts::kModePane).toStdString());
  if (statusTexts_.Identified(event)) ShowStatusTexts();
}

void MainWindow::OnProgress(const LinesProcessed& event) {
  if (statusTexts_.Progress(event)) ShowStatusTexts();
  panes_->ShowProgress(event.done, event.total);
}

void MainWindow::ShowStatusTexts() {
  for (int pane = 0; pane < kStatusPaneCount; ++pane)
    panes_->SetPaneText(pane, FromBytes(statusTexts_.Pane(pane)));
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
  statusTexts_.SetPane(StatusTexts::kRadioPane, panes_->PaneText(StatusTexts::kRadioPane).toStdString());
  statusTexts_.SetPane(StatusTexts::kModePane, panes_->PaneText(StatusTexts::kModePane).toStdString());
  if (event.result.outcome == Outcome::CommFailure) {
    statusTexts_.Finished(event);
    ShowStatusTexts();
    QApplication::beep();
  } else if (event.result.outcome == Outcome::Completed) {
    statusTexts_.Finished(event);
    ShowStatusTexts();
  }
  ShowOutcome(event.result);
}
