// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside on the terminal: names of ports (on the command line and
// in update.ini), of files, and lines of a file, crafted to move the cursor,
// retitle or clear the terminal or split a line, reach standard output and
// standard error escaped, in the log, the messages, the table and JSON.

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/cli_bench.h"

namespace {

// A name that would clear the screen (C0), retitle the terminal (OSC ended
// by BEL) and start a control sequence (U+009B, and 0x9B alone); with an é,
// which is the name's own.
const std::string kCrafted =
    "r\x1B[2J\x1B]0;owned\x07\xC2\x9B"
    "1m\x9B\xC3\xA9";

// Whether a terminal shows the text as it is: no control character but the
// line ends, no DEL, no C1 control and no byte that is no part of a character.
::testing::AssertionResult ShownAsItIs(const std::string& text) {
  for (std::string line : Lines(text)) {
    std::erase(line, '\\');  // escaping doubles a backslash; nothing else is to be escaped
    if (EscapeControlCharacters(line) != line) return ::testing::AssertionFailure() << "raw controls in: " << line;
  }
  return ::testing::AssertionSuccess();
}

TEST(CliOutsideText, NamesAndFileLinesReachTheTerminalEscaped) {
  const std::string shownName = EscapeControlCharacters(kCrafted);
  // Two radios whose pseudo-terminals have the crafted name and another.
  Bench first(Wire::Pty, kCrafted);
  Bench second(Wire::Pty, kCrafted + "2");
  ASSERT_TRUE(first.StartRadio());
  ASSERT_TRUE(second.StartRadio());
  const std::string firstPort = "./" + kCrafted;
  const std::string secondPort = second.LinkArgs()[1];
  // A file named for the Merrow, with the crafted name after its model and a
  // comment line of it.
  const std::string file = first.Write("720-" + kCrafted + ".ruf", ";" + kCrafted + "\r\n" + ReadFileBytes(kDemo));

  const FlashRun several = first.Flash({"program", file, "--port", firstPort, "--port", secondPort}, false);
  EXPECT_EQ(several.status, 0) << several.err;
  EXPECT_TRUE(ShownAsItIs(several.out));
  EXPECT_TRUE(ShownAsItIs(several.err));
  // Every line of the log and every message names its radio escaped, and so
  // does the table; the file's name and its comment are escaped in the log.
  EXPECT_TRUE(Contains(several.out, "./" + shownName + ": Flash Rom Update File - " + EscapeControlCharacters(file)))
      << several.out;
  EXPECT_TRUE(Contains(several.out, "./" + shownName + ": " + shownName + "\n")) << several.out;
  EXPECT_TRUE(Contains(several.err, "./" + shownName + ": " + kUpdateDone + "\n")) << several.err;
  EXPECT_TRUE(Contains(several.err, "\n./" + shownName + "  ")) << several.err;  // its row of the table

  // JSON carries the names themselves, escaped as JSON escapes them.
  const FlashRun json = first.Flash({"program", file, "--port", firstPort, "--json"}, false);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(ShownAsItIs(json.out));
  EXPECT_TRUE(Contains(json.out, "\\u001b[2J\\u001b]0;owned\\u0007\\u009b1m")) << json.out;

  // A port named in update.ini, as identify reports it.
  first.Write("update.ini", "[SERIAL INTERFACE]\r\nCOMPORT=" + firstPort + "\r\n");
  const FlashRun identify = first.Flash({"identify"}, false);
  EXPECT_EQ(identify.status, 0) << identify.err;
  EXPECT_TRUE(StartsWith(identify.out, "Radio:           ./" + shownName + "\n")) << identify.out;
  EXPECT_TRUE(ShownAsItIs(identify.out));

  // A port that is not there, and a file that is not: the refusals name
  // them, on one line each though a name holds a line feed.
  const FlashRun missing = first.Flash({"program", kDemo, "--port", "./no\n" + kCrafted}, false);
  EXPECT_EQ(missing.status, 3);
  EXPECT_TRUE(StartsWith(missing.err, "Unable to open ./no\\x0A" + shownName + ": No such file or directory"))
      << missing.err;
  const FlashRun noFile = first.Flash({"program", "720-no-" + kCrafted, "--port", firstPort}, false);
  EXPECT_EQ(noFile.status, 3);
  EXPECT_TRUE(Contains(noFile.err, "Unable to open 720-no-" + shownName + ": ")) << noFile.err;
  // A usage error quotes what it did not understand.
  const FlashRun usage = first.Flash({"program", kDemo, "--" + kCrafted}, false);
  EXPECT_EQ(usage.status, 64);
  EXPECT_TRUE(StartsWith(usage.err, "ruf-flash: unknown option --" + shownName + "\n")) << usage.err;
  for (const FlashRun* run : {&missing, &noFile, &usage}) {
    EXPECT_TRUE(ShownAsItIs(run->out));
    EXPECT_TRUE(ShownAsItIs(run->err));
  }
  EXPECT_EQ(first.StopRadio(), 0);
  EXPECT_EQ(second.StopRadio(), 0);
}

}  // namespace
