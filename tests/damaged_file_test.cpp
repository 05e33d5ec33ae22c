// Files that must not be sent: programming never starts on a damaged one;
// no mode starts on one the radio cannot take, or that holds nothing or only
// part of an image; verify and test runs send a damaged record and fail; and
// a file that changes while it is being sent fails the run.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/session_rig.h"
#include "support/text_count.h"

namespace {

const std::string kSound = ":03001000010203E7\r\n";
const std::string kEnd = ":00000001FF\r\n";
const std::string kS3 = "S30800001000AABBCCB6\r\n";
const std::string kS7 = "S70500000000FA\r\n";

enum class Refused { Never, WhenProgramming, InEveryMode };

struct FileCase {
  const char* name;
  std::string file;
  Refused refused;
  const char* says;  // what the refusal must say
};

const FileCase kFileCases[] = {
    // Damage: never programmed; a verify sends what it can and fails.
    {"data record checksum", kSound + "; fine\r\n:03001000010203E8\r\n" + kEnd, Refused::WhenProgramming,
     "damaged: line 3, an Intel-HEX data record, has a checksum error (computed E7, file E8)"},
    {"record longer than its line", kSound + ":05001000010203E7\r\n" + kEnd, Refused::WhenProgramming,
     "line 2, an Intel-HEX data record, is shorter than its record length says"},
    {"checksum would fall on the line end", ":04001000010203E7\r\n" + kEnd, Refused::WhenProgramming, "line 1"},
    {"start address record with a checksum error", kSound + ":0100000300FB\r\n" + kEnd, Refused::WhenProgramming,
     "line 2, an Intel-HEX type 03 record, has a checksum error (computed FC, file FB)"},
    // A corrupt length that reads as 0 would drop the record unnoticed.
    {"length field not hexadecimal", kSound + ":0G001000010203E7\r\n" + kEnd, Refused::WhenProgramming,
     "line 2, an Intel-HEX data record, holds a character that is not a hexadecimal digit"},
    {"S-record count not hexadecimal", kS3 + "S3GG001000AABBCCB6\r\n" + kS7, Refused::WhenProgramming, "line 2"},
    {"characters after the checksum", kSound + ":03001000010203E7:03002000040506CE\r\n" + kEnd,
     Refused::WhenProgramming, "line 2, an Intel-HEX data record, has characters after its checksum"},
    {"a record behind a blank", kSound + " :03002000040506CE\r\n" + kEnd, Refused::WhenProgramming,
     "line 2 is not a record, comment or directive"},
    {"a record behind a zero byte", kSound + std::string("\0:03002000040506CE\r\n", 20) + kEnd,
     Refused::WhenProgramming, "line 2 is not a record, comment or directive"},
    // Records the radio cannot take.
    {"S1 records", "S1050010AABB85\r\nS9030000FC\r\n", Refused::InEveryMode,
     "cannot be sent: line 1, an S1 record, is a record type the radio cannot take"},
    {"an S2 record", kS3 + "S206000010AABB84\r\n" + kS7, Refused::InEveryMode, "line 2, an S2 record"},
    {"an S4 record", kS3 + "S4030000FC\r\n" + kS7, Refused::InEveryMode, "line 2, an S4 record"},
    {"extended linear address above 0", kSound + ":020000040001F9\r\n" + kSound + kEnd, Refused::InEveryMode,
     "line 2, an Intel-HEX type 04 record, sets the extended linear address 0001"},
    {"an Intel-HEX type 06 record", kSound + ":0100000600F9\r\n" + kEnd, Refused::InEveryMode,
     "line 2, an Intel-HEX type 06 record, is a record type the radio cannot take"},
    {"extended address of three bytes", kSound + ":03000002F00000" "0B\r\n" + kEnd, Refused::InEveryMode,
     "line 2, an Intel-HEX extended address record, holds 3 bytes where the radio takes 2"},
    // Nothing, or only part of an image.
    {"empty file", "", Refused::InEveryMode, "the file holds no data record"},
    {"comments only", "; nothing here\r\n#V001 1.0\r\n", Refused::InEveryMode, "the file holds no data record"},
    {"no end record: cut short", kSound + kSound, Refused::InEveryMode,
     "the file does not end with an end record (Intel-HEX type 01, S7, S8 or S9): it may be cut short"},
    {"records after the end record of the file", kS3 + "S9030000FC\r\n" + kS3, Refused::InEveryMode,
     "line 3, an S3 record, comes after line 2's S9 record, which ends the transmission"},
    // Sound files.
    {"S3 file", "S00600004844521B\r\n" + kS3 + kS7, Refused::Never, ""},
    {"linear address 0 and start addresses", ":020000040000FA\r\n" + kSound + ":0100000300FC\r\n" + kEnd,
     Refused::Never, ""},
    {"blank lines and directives of a later format", kSound + "\r\n \t\r\n#Q\r\n#\r\n" + kEnd, Refused::Never, ""},
    {"an S9 record of count 0 between records", kS3 + "S900\r\n" + kS3 + kEnd, Refused::Never, ""},
    {"CR line ends", ":03001000010203E7\r:00000001FF\r", Refused::Never, ""},
    {"a comment longer than any line buffer", ";" + std::string(100000, 'x') + "\r\n" + kSound + kEnd,
     Refused::Never, ""},
};

class FileRefusal : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileRefusal, BeforeTheLinkIsOpened) {
  const FileCase& c = GetParam();
  for (Mode mode : {Mode::Program, Mode::Verify, Mode::Test}) {
    const bool programming = mode == Mode::Program;
    SCOPED_TRACE(programming ? "program" : mode == Mode::Verify ? "verify" : "test");
    const bool refused = c.refused == Refused::InEveryMode || (c.refused == Refused::WhenProgramming && programming);
    SessionRig r;
    EXPECT_EQ(r.Start("720-x.ruf", c.file, mode), !refused);
    if (!refused) {
      EXPECT_TRUE(r.seen.messages.empty()) << r.seen.messages[0];
      EXPECT_EQ(r.TakeSent(), std::vector<std::string>{"3F 56 0D"});
      continue;
    }
    ASSERT_EQ(r.seen.messages.size(), 1u);
    const std::string& message = r.seen.messages[0];
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find(". Nothing was sent to the radio."), std::string::npos) << message;
    EXPECT_NE(r.seen.log.find(message), std::string::npos);
    EXPECT_TRUE(r.serial.opens.empty()) << "the link was opened";
    EXPECT_TRUE(r.serial.sent.empty());
    EXPECT_FALSE(r.TrafficLogExists());
    EXPECT_FALSE(r.loop.NextDue());
    EXPECT_FALSE(r.session.IsRunning());
    EXPECT_TRUE(r.seen.results.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileRefusal, ::testing::ValuesIn(kFileCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// Verifying writes no flash, so the damaged record still goes out, with the
// file's own checksum byte, and the run fails.
TEST(DamagedFile, VerifySendsTheDamagedRecordAndFails) {
  SessionRig r;
  r.Start("720-x.ruf", ":03001000010203E8\r\n" + kEnd, Mode::Verify);
  r.PassIdentification();
  EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "5A 5A 0D", "56 03 00 10 00 01 02 03 E8 0D"}));
  r.Reply(":E8\r");  // the radio echoes the byte it was sent
  ASSERT_EQ(r.seen.results.size(), 1u);
  EXPECT_EQ(r.seen.results[0].checksumErrors, 0);
  EXPECT_EQ(r.seen.results[0].failureFlag, 1);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"verify failed"});
}

// A record that claims more than its line holds has no bytes to send: it is
// a file error, and the transmission goes on with the next line.
TEST(DamagedFile, RecordCutShortIsNotSent) {
  const char* lines[] = {":05001000010203E7\r\n", ":04001000010203E7\r\n", "S30F00001000AABBCCB6\r\n"};
  for (const char* line : lines) {
    SCOPED_TRACE(testing::PrintToString(std::string(line)));
    SessionRig r;
    r.Start("720-x.ruf", std::string(line) + kSound + kEnd, Mode::Test);
    r.Reply("?\r");
    EXPECT_EQ(r.TakeSent(), (std::vector<std::string>{"3F 56 0D", "99 03 00 10 00 01 02 03 E7 0D"}));
    EXPECT_EQ(r.seen.done, 2);
    const std::string log = r.TrafficLog();
    EXPECT_NE(log.find(" File CheckSum Error Calc Checksum "), std::string::npos) << log;
    std::string asLogged(line);  // the log's text mode turns its "\n" into CR LF
    asLogged.insert(asLogged.size() - 1, "\r");
    EXPECT_NE(log.find("\r\n\r\n" + asLogged + "\r\n"), std::string::npos) << log;
    r.Reply("?\r");
    EXPECT_EQ(r.seen.results.at(0).failureFlag, 1);
  }
}

// A file cut short while it is being sent (a download still being written,
// a file replaced on a network share) was not all sent: the run fails.
TEST(DamagedFile, FileThatShrinksWhileItIsSentFails) {
  // Larger than one read of the file, so that the cut is seen.
  std::string records;
  std::size_t cutAt = 0;
  for (int i = 0; i < 4000; ++i) {
    records += kSound;
    if (records.size() > 100000 && cutAt == 0) cutAt = records.size();
  }
  SessionRig r;
  r.serial.onSend = [&](const Bytes& command) {
    if (command.size() > 2 && command[0] == 'B') r.loop.Defer([&] { r.serial.Deliver(":E7\r"); });
  };
  r.Start("720-x.ruf", records + kEnd);
  std::filesystem::resize_file(r.request.filePath, cutAt);
  r.PassIdentification();
  ASSERT_TRUE(r.loop.RunUntil([&] { return !r.seen.results.empty(); }));
  EXPECT_NE(r.seen.log.find(" The update file changed while it was being sent: " +
                            std::to_string(cutAt / kSound.size()) + " of its 4001 data lines were read\r\n"),
            std::string::npos)
      << r.seen.log.substr(r.seen.log.size() - 300);
  EXPECT_EQ(r.Outcomes(), std::vector<std::string>{"program failed"});
}

}  // namespace
