// SPDX-License-Identifier: GPL-3.0-or-later
// The survey of a whole file: how many data lines the sending pass will
// meet, whether the file ends as it should, and what refuses it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ruf/ruf_survey.h"
#include "support/ruf_lines.h"
#include "support/temp_files.h"

namespace {

const std::string kS3 = "S30800001000AABBCCB6\r\n";
const std::string kIntel = ":03001000010203E7\r\n";

RufSurvey Survey(const std::string& text) {
  TempDir dir;
  RufFile file;
  EXPECT_TRUE(file.Open(dir.Write("720-x.ruf", text)));
  return SurveyRufFile(file);
}

TEST(RufSurvey, EndsCountsAndRefusals) {
  const struct {
    const char* name;
    std::string file;
    int dataLines;
    int linesToSend;
    bool ended;
    std::optional<RufProblemKind> everyMode;  // the refusal in every mode, if any
    const char* says = "";
  } cases[] = {
      {"Intel-HEX with its end record", kIntel + kEndLine, 2, 2, true, std::nullopt},
      {"S3 with S7", kS3 + "S70500000000FA\r\n", 2, 2, true, std::nullopt},
      // srec_cat's S3 output: a count record whose count is right ends it.
      {"an S5 count that is right", kS3 + kS3 + "S5030002FA\r\n", 3, 3, true, std::nullopt},
      {"an S6 count that is right", kS3 + "S604000001FA\r\n", 2, 2, true, std::nullopt},
      {"an S5 count that is wrong", kS3 + "S5030002FA\r\n", 2, 2, false, RufProblemKind::Inconsistent,
       "counts 2 data records where the file has 1 before it"},
      // The sending pass reads nothing after a record that ends the
      // transmission: what follows is no line to send.
      {"lines after an S9 are not sent", kS3 + "S9030000FC\r\n" + kS3, 3, 2, false, RufProblemKind::Incomplete,
       "comes after line 2's S9 record"},
      {"records after an Intel-HEX end record", kIntel + kEndLine + kIntel + kEndLine, 4, 4, true,
       RufProblemKind::Incomplete, "comes after line 2's end of file record"},
      {"a second end record alone is harmless", kIntel + kEndLine + kEndLine, 3, 3, true, std::nullopt},
      {"no end record", kIntel, 1, 1, false, RufProblemKind::Incomplete, "may be cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RufSurvey s = Survey(c.file);
    EXPECT_EQ(s.dataLines, c.dataLines);
    EXPECT_EQ(s.linesToSend, c.linesToSend);
    EXPECT_EQ(s.endsWithEndRecord, c.ended);
    ASSERT_EQ(s.firstEveryModeProblem.has_value(), c.everyMode.has_value());
    if (!c.everyMode) continue;
    EXPECT_EQ(s.firstEveryModeProblem->kind, *c.everyMode);
    EXPECT_NE(s.firstEveryModeProblem->text.find(c.says), std::string::npos) << s.firstEveryModeProblem->text;
  }
}

// What the link's speed makes a time of: each record the sending pass sends,
// its command letter, bytes, checksum and CR, and an echo of ":XX" and CR.
TEST(RufSurvey, WireBytesAreTheRecordsSentAndTheirEchoes) {
  const std::string segment = ":02000002F0000C\r\n";
  const std::string otherSegment = ":02000002E0001C\r\n";
  const std::string linearZero = ":020000040000FA\r\n";
  const struct {
    const char* name;
    std::string file;
    std::int64_t wireBytes;
  } cases[] = {
      {"a record of 3 data bytes", kIntel + kEndLine, 7 + 3 + 4},
      {"a record of 16 data bytes", ":10000000E05704BE0764AE702B03B47862129C986C\r\n" + kEndLine, 20 + 3 + 4},
      {"directives and comments put no record on the wire",
       "#E010203\r\n; erase\r\n#UNLOCKBOOT\r\n" + kIntel + "#G00000000\r\n" + kEndLine, 14},
      // A segment equal to the one last sent is not sent again.
      {"a segment repeated", segment + kIntel + segment + kIntel + kEndLine, 13 + 14 + 14},
      {"two segments", segment + kIntel + otherSegment + kIntel + kEndLine, 13 + 14 + 13 + 14},
      // A linear address of 0 is segment 0 to the radio, after another segment only.
      {"a linear address of 0 after a segment", segment + kIntel + linearZero + kIntel + kEndLine, 13 + 14 + 13 + 14},
      {"a linear address of 0 first", linearZero + kIntel + kEndLine, 14},
      {"S3 and S7", kS3 + "S70500000000FA\r\n", 8 + 3 + 4},
      {"nothing after an S9", kS3 + "S9030000FC\r\n" + kS3, 15 + 3 + 3 + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Survey(c.file).wireBytes, c.wireBytes);
  }
}

}  // namespace
