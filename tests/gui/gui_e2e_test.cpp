// The desktop program's window, offscreen, programs and then verifies
// radio-sim over a pseudo-terminal, as a person would: the commands, the file
// dialog, and the outcome dialog accepted at the end.

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>

#include "app/common/dialog_texts.h"
#include "app/gui/log_view.h"
#include "app/gui/main_window.h"
#include "app/gui/status_panes.h"
#include "gui_lookup.h"
#include "gui_waits.h"
#include "support/expected_image.h"
#include "support/radio_sim_process.h"
#include "support/temp_files.h"

namespace {

// Bounds on real-time waits; a healthy run needs a small part of them.
constexpr std::chrono::milliseconds kStartGuard(10000);
constexpr std::chrono::milliseconds kOperationGuard(60000);

TEST(GuiEndToEnd, ProgramThenVerifyThroughTheWindow) {
  if (!RadioSimProcess::IsBuilt())
    GTEST_SKIP() << "radio-sim is not built at " << RadioSimProcess::ProgramPath();
  const std::string sample = FLASH_SOURCE_DIR "/samples/720-demo.ruf";
  const std::string expectedImage = ExpectedFlashImage(sample);
  ASSERT_FALSE(expectedImage.empty()) << sample;

  TempDir dir("flash-gui", TempDir::kKeepWhenFailed);
  const std::string link = dir / "radio";
  RadioSimProcess radio;
  ASSERT_TRUE(radio.Start({"--pty", link, "--dump", dir / "flash.bin"}, kStartGuard));
  dir.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + link + "\r\nSTOP ON ERRORS=0\r\n");

  {
    MainWindow window({dir.path() / "update.ini", dir / "comms.txt"});
    window.show();
    int mostProgress = 0;
    QObject::connect(window.Panes()->Progress(), &QProgressBar::valueChanged,
                     [&](int value) { mostProgress = std::max(mostProgress, value); });

    struct Step {
      const char* action;
      int outcome;
      const char* mode;
    };
    for (const Step step : {Step{"updateRadioAction", kDialogUpdateDone, "Program Flash"},
                            Step{"verifyProgramAction", kDialogVerifyDone, ""}}) {
      SCOPED_TRACE(step.action);
      mostProgress = 0;
      ASSERT_TRUE(Trigger(window, step.action));
      QFileDialog* files = window.FileDialog();
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->windowTitle(), QStringLiteral("Select Firmware Update File"));
      ChooseFile(files, QString::fromStdString(sample));
      ASSERT_TRUE(window.Session().IsRunning());
      EXPECT_EQ(window.Panes()->PaneText(2), QString::fromLatin1(step.mode));

      QDialog* outcome = WaitForDialog(QStringLiteral("outcome%1").arg(step.outcome), kOperationGuard);
      ASSERT_NE(outcome, nullptr) << window.Log()->Text() << ReadFileBytes(dir / "comms.txt");
      EXPECT_EQ(window.Panes()->PaneText(1), QStringLiteral("Merrow 720"));
      EXPECT_EQ(window.Panes()->PaneText(0), QString());
      EXPECT_NE(window.Log()->Text().find("Lines Processed in"), std::string::npos) << window.Log()->Text();
      EXPECT_GT(mostProgress, 0);
      EXPECT_FALSE(window.Panes()->Progress()->isVisible());
      outcome->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
      EXPECT_FALSE(outcome->isVisible());
    }
  }

  // radio-sim writes its flash when it is told to stop.
  ASSERT_EQ(radio.Stop(kStartGuard), std::optional<int>(0));
  const std::string image = ReadFileBytes(dir / "flash.bin");
  ASSERT_EQ(image.size(), expectedImage.size());
  EXPECT_TRUE(image == expectedImage) << "the dumped flash differs from the file's data";
}

}  // namespace
