// The status panes' texts as the window's mode commands and an operation's
// events make them.

#include <gtest/gtest.h>

#include <array>

#include "app/common/status_texts.h"

namespace {

std::array<std::string, 3> PanesOf(const StatusTexts& texts) { return {texts.Pane(0), texts.Pane(1), texts.Pane(2)}; }

TEST(StatusTexts, ModeTextShowsWhileTheFileIsChosenAndOnlyTheProgramTextStays) {
  using Panes = std::array<std::string, 3>;
  EXPECT_EQ(PanesOf(StatusTexts{}), (Panes{" ", "", ""}));
  struct Case {
    Mode mode;
    std::string whileChoosing;
    std::string after;
  };
  const Case cases[] = {
      {Mode::Program, "Program Flash", "Program Flash"},
      {Mode::Verify, "Verify Flash", ""},
      {Mode::Test, "TESTING MODE", ""},
      {Mode::Identify, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whileChoosing);
    StatusTexts texts;
    texts.SetPane(StatusTexts::kModePane, "DSP VERSION 1.234");
    texts.ChoosingFile(c.mode);
    EXPECT_EQ(PanesOf(texts), (Panes{" ", "", c.whileChoosing}));
    texts.FileChoiceEnded(c.mode);
    EXPECT_EQ(PanesOf(texts), (Panes{" ", "", c.after}));
  }
}

TEST(StatusTexts, AKnownRadioIsNamedAndAnUnknownOneShowsItsDspVersionInsteadOfTheMode) {
  StatusTexts texts;
  texts.ChoosingFile(Mode::Program);
  RadioIdentified known;
  known.modelName = "Merrow 720";
  known.dspVersionText = "DSP VERSION 1.234";
  EXPECT_TRUE(texts.Identified(known));
  EXPECT_EQ(texts.Pane(StatusTexts::kRadioPane), "Merrow 720");
  EXPECT_EQ(texts.Pane(StatusTexts::kModePane), "Program Flash");
  RadioIdentified unknown;
  unknown.dspVersionText = "DSP VERSION 2.000";
  EXPECT_TRUE(texts.Identified(unknown));
  EXPECT_EQ(texts.Pane(StatusTexts::kRadioPane), "Merrow 720") << "the last radio named stays";
  EXPECT_EQ(texts.Pane(StatusTexts::kModePane), "DSP VERSION 2.000");
}

TEST(StatusTexts, ProgressEmptiesOnlyWhenProcessingCompletedOrFailed) {
  struct Case {
    Outcome outcome;
    bool emptied;
  };
  const Case cases[] = {
      {Outcome::Completed, true},     {Outcome::CommFailure, true},   {Outcome::Refused, false},
      {Outcome::Identified, false},   {Outcome::ModelRefused, false}, {Outcome::ModelUnknown, false},
      {Outcome::SlotCancelled, false}, {Outcome::FileRefused, false}, {Outcome::Aborted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    StatusTexts texts;
    ASSERT_TRUE(texts.Progress(LinesProcessed{1, 7, 9}));
    ASSERT_EQ(texts.Pane(StatusTexts::kProgressPane), "7 of 9 Lines Processed");
    OperationFinished finished;
    finished.result.outcome = c.outcome;
    EXPECT_EQ(texts.Finished(finished), c.emptied);
    EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), c.emptied ? "" : "7 of 9 Lines Processed");
  }
  // Around an outcome dialog the progress goes whatever wrote it.
  StatusTexts texts;
  texts.ClearProgress();
  EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), "");
}

}  // namespace
