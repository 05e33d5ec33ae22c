// SPDX-License-Identifier: GPL-3.0-or-later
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

// Pane 0 follows the operation that runs: however an operation ends, and
// when a new one takes over, its count goes.
TEST(StatusTexts, ProgressGoesWithItsOperation) {
  for (const Outcome outcome :
       {Outcome::Completed, Outcome::CommFailure, Outcome::Refused, Outcome::Identified, Outcome::ModelRefused,
        Outcome::ModelUnknown, Outcome::SlotCancelled, Outcome::FileRefused, Outcome::Aborted}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    StatusTexts texts;
    ASSERT_TRUE(texts.Progress(LinesProcessed{1, 7, 9}));
    ASSERT_EQ(texts.Pane(StatusTexts::kProgressPane), "7 of 9 Lines Processed");
    OperationFinished finished;
    finished.result.outcome = outcome;
    EXPECT_TRUE(texts.Finished(finished));
    EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), "");
    EXPECT_FALSE(texts.ShownCount());
  }
  StatusTexts texts;
  ASSERT_TRUE(texts.Progress(LinesProcessed{1, 1000, 30736}));
  EXPECT_TRUE(texts.Started(OperationStarted{2, Mode::Program, "720.ruf", 57, {}}));
  EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), "");
  EXPECT_FALSE(texts.ShownCount());
  // Around an outcome dialog the progress goes whatever wrote it.
  ASSERT_TRUE(texts.Progress(LinesProcessed{2, 3, 57}));
  texts.ClearProgress();
  EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), "");
  EXPECT_FALSE(texts.ShownCount());
}

// The count a progress bar shows is the one pane 0 says, also between the
// lines that pane 0 passes over once there are many.
TEST(StatusTexts, ShownCountIsThePanesCount) {
  StatusTexts texts;
  for (std::int64_t done = 1; done <= 75; ++done) {
    texts.Progress(LinesProcessed{1, done, 30736});
    ASSERT_TRUE(texts.ShownCount());
    EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane),
              std::to_string(texts.ShownCount()->done) + " of 30736 Lines Processed");
    EXPECT_EQ(texts.ShownCount()->total, 30736);
  }
  EXPECT_EQ(texts.ShownCount()->done, 70);
}

// A silent radio never looks like a freeze: the count gives way to the
// sendings until an answer moves the file on, whatever its line; the end of
// the operation leaves how it ended in the mode pane until the next one.
TEST(StatusTexts, SilenceIsSaidAndTheEndIsKept) {
  StatusTexts texts;
  texts.ChoosingFile(Mode::Program);
  ASSERT_TRUE(texts.Started({1, Mode::Program, "720-x.ruf", 3002, std::nullopt, false}));
  texts.Progress({1, 490, 3002});
  ASSERT_TRUE(texts.Silence(3, 8));
  EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), "No answer: trying again, 3 of 8");
  EXPECT_EQ(texts.ShownCount()->done, 490);  // the bar keeps its count
  // Line 491 is no line the throttle would show, but it ends the silence.
  EXPECT_TRUE(texts.Progress({1, 491, 3002}));
  EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), "491 of 3002 Lines Processed");
  EXPECT_FALSE(texts.Progress({1, 492, 3002}));

  SessionResult result;
  result.mode = Mode::Program;
  result.outcome = Outcome::CommFailure;
  result.cause = EndCause::RadioSilent;
  result.silentLine = 1204;
  texts.Finished({1, result});
  EXPECT_EQ(texts.Pane(StatusTexts::kModePane), "silent at line 1204");
  EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), "");
  texts.Started({2, Mode::Verify, "720-x.ruf", 3002, std::nullopt, false});
  EXPECT_EQ(texts.Pane(StatusTexts::kModePane), "");
}

// Once a rate is known, the count is followed by the time left at it.
TEST(StatusTexts, TimeLeftAtTheRateSoFarFollowsTheCount) {
  const struct {
    std::int64_t done;
    double elapsed;
    const char* text;
  } cases[] = {
      {10, 0, "10 of 100 Lines Processed"},
      {10, 0.5, "10 of 100 Lines Processed"},  // too soon to tell a rate
      {10, 10, "10 of 100 Lines Processed, 1 min 30 s left"},
      {50, 200, "50 of 100 Lines Processed, 3 min 20 s left"},
      {100, 60, "100 of 100 Lines Processed, 0 s left"},
  };
  for (const auto& c : cases) {
    StatusTexts texts;
    ASSERT_TRUE(texts.Progress(LinesProcessed{1, c.done, 100}, c.elapsed));
    EXPECT_EQ(texts.Pane(StatusTexts::kProgressPane), c.text);
  }
}

}  // namespace
