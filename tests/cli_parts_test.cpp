// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of ruf-flash that decide what a run shows, apart from any radio:
// the log cut into lines, the progress line and how often it goes out, the
// exit status of several radios, the names of their traces, the identify
// report, the JSON events (read back by a JSON parser) and the closing table.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/exit_status.h"
#include "app/cli/identify_report.h"
#include "app/cli/json_events.h"
#include "app/cli/log_lines.h"
#include "app/cli/progress_text.h"
#include "app/cli/radio_targets.h"
#include "app/cli/run_summary.h"

namespace {

using namespace std::chrono_literals;

// Builds a SessionResult from the four values the tables need. The failure flag follows the error
// count, so Result(Completed, Verify, 3) is a failed, judged run with three checksum errors, and
// no case can have errors without failing.
SessionResult Result(Outcome outcome, Mode mode, int errors = 0, bool judged = true) {
  SessionResult r;
  r.outcome = outcome;
  r.mode = mode;
  r.checksumErrors = errors;
  r.failed = errors > 0;
  r.judged = judged;
  return r;
}

// Builds an identified radio. The default DSP number 1234 shows as "1.234" in both the identify
// report and JSON, and extended memory is off unless asked for.
RadioIdentified Radio(int model, std::string name, unsigned dsp = 1234, bool extended = false) {
  RadioIdentified r;
  r.model = model;
  r.modelName = std::move(name);
  r.dspVersion = dsp;
  r.extendedMemory = extended;
  return r;
}

// The object a JSON line holds, as a parser reads it; the line must be one.
QJsonObject Parsed(const std::string& line) {
  // The checks are non-fatal, so a bad line still returns whatever object the parser gave, and the
  // caller's field checks report the damage too. The newline must be the last byte and the only
  // one, which is what lets a reader split the stream into events by line.
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one object a line";
  QJsonParseError error{};
  // On a parse failure the error is set and the document holds no object, so the isObject check
  // below fails as well.
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
  EXPECT_TRUE(document.isObject());
  return document.object();
}

// Pieces may split a line anywhere. Leading and trailing spaces are trimmed and blank lines
// dropped. A line takes the gravest level among the pieces that carried its text; a piece that
// brings only the line end does not change that level.
TEST(LogLines, PiecesBecomeLinesWithTheGravestLevelOfTheirText) {
  struct Piece {
    std::string text;
    LogLevel level;
  };
  const struct {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<LogTextLine> lines;  // after the last piece and a flush
  } cases[] = {
      {"a line and its end in two pieces, blank lines dropped",
       {{"\r\n Flash Rom Update File - 720.ruf\r\n\r\n", LogLevel::Info},
        {" Please be patient.", LogLevel::Info},
        {"\r\n\r\n", LogLevel::Info}},
       {{"Flash Rom Update File - 720.ruf", LogLevel::Info}, {"Please be patient.", LogLevel::Info}}},
      {"an error line ended by an info piece stays an error",
       {{" Unknown radio model 999", LogLevel::Error}, {"\r\n", LogLevel::Info}},
       {{"Unknown radio model 999", LogLevel::Error}}},
      {"a grave piece that only ends a line leaves it as it was",
       {{"Using Serial Interface ", LogLevel::Info}, {"\r\n", LogLevel::Error}},
       {{"Using Serial Interface", LogLevel::Info}}},
      {"a warning within a line",
       {{"half ", LogLevel::Info}, {"warned\n", LogLevel::Warning}},
       {{"half warned", LogLevel::Warning}}},
      {"what has no end comes out at the flush",
       {{"cut", LogLevel::Info}, {" short", LogLevel::Info}},
       {{"cut short", LogLevel::Info}}},
      {"LF, CR and CR LF all end a line",
       {{"a\nb\rc\r\nd", LogLevel::Info}},
       {{"a", LogLevel::Info}, {"b", LogLevel::Info}, {"c", LogLevel::Info}, {"d", LogLevel::Info}}},
  };
  // Each case gets a fresh LogLines. Feed hands back only the lines its piece completed, and Flush
  // hands back the text still waiting for a line end, so both must be collected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogLines lines;
    std::vector<LogTextLine> got;
    for (const Piece& piece : c.pieces)
      for (LogTextLine& line : lines.Feed(piece.text, piece.level)) got.push_back(std::move(line));
    for (LogTextLine& line : lines.Flush()) got.push_back(std::move(line));
    // An ASSERT here returns from the whole test body, so a count mismatch stops the cases after
    // it from running.
    ASSERT_EQ(got.size(), c.lines.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i].text);
      EXPECT_EQ(got[i].level, c.lines[i].level) << got[i].text;
    }
  }
}

// The third argument acts as elapsed seconds. For 19 of 57 after 1.0 s, the 30-cell bar has 10
// hashes, the line shows 33%, the rate is 19 lines/s, and the remaining 38 lines at 19 per second
// give "0:02".
TEST(ProgressText, CountsNeverPassTheTotal) {
  EXPECT_EQ(ProgressText(0, 57, 0), "[..............................] 0/57 lines   0% 0 lines/s --:-- left");
  EXPECT_EQ(ProgressText(19, 57, 1.0), "[##########....................] 19/57 lines  33% 19 lines/s 0:02 left");
  // The erase and go lines are processed too, past the data lines' total.
  EXPECT_EQ(ProgressText(59, 57, 2.0), "[##############################] 57/57 lines 100% 28 lines/s 0:00 left");
  // A zero total shows 0% rather than dividing by zero, and a zero rate leaves the time left as
  // "--:--".
  EXPECT_EQ(ProgressText(0, 0, 1.0), "[..............................] 0/0 lines   0% 0 lines/s --:-- left");
}

// Due says whether a progress line may go out at the given time, and Reported records that one
// did. A Due that answers no leaves an update owed, and a report clears it.
TEST(ProgressThrottle, AtMostOneAnIntervalAndTheLastOneOwed) {
  ProgressThrottle throttle(100ms);
  // The test supplies its own time points, counted from the clock's epoch.
  const ProgressThrottle::Clock::time_point t0{};
  ASSERT_TRUE(throttle.Due(t0));  // the first goes out at once
  throttle.Reported(t0);
  EXPECT_FALSE(throttle.Owed());
  EXPECT_FALSE(throttle.Due(t0 + 40ms));
  EXPECT_FALSE(throttle.Due(t0 + 99ms));
  EXPECT_TRUE(throttle.Owed());
  ASSERT_TRUE(throttle.Due(t0 + 100ms));
  throttle.Reported(t0 + 100ms);
  EXPECT_FALSE(throttle.Owed());
  // The interval runs from the last report: after the report at 100 ms, 150 ms is too soon and 250
  // ms is due.
  EXPECT_FALSE(throttle.Due(t0 + 150ms));
  EXPECT_TRUE(throttle.Due(t0 + 250ms));
}

// Statuses rank by gravity, not by number. From these cases the order is 0, then 4, 3, 1, 2, and
// 130 as the worst, and an empty list gives 0.
TEST(ExitStatus, ARunOfSeveralRadiosEndsWithTheWorstOfTheirs) {
  const struct {
    std::vector<int> statuses;
    int worst;
  } cases[] = {
      {{}, 0},
      {{0, 0, 0}, 0},
      {{0, 4}, 4},
      // Nothing written to a refused radio; an unjudged one may hold anything.
      {{4, 3, 0}, 3},
      // A failed flash outweighs a refusal, though its number is smaller.
      {{3, 1, 4}, 1},
      {{1, 2, 0}, 2},
      {{2, 130, 1}, 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.statuses));
    EXPECT_EQ(WorstExitStatus(c.statuses), c.worst);
  }
  // A run with no result was refused before its operation started.
  EXPECT_EQ(ExitStatusOf(std::nullopt), kExitRefused);
  EXPECT_EQ(ExitStatusOf(Result(Outcome::Identified, Mode::Identify)), kExitSuccess);
  EXPECT_EQ(ExitStatusOf(Result(Outcome::CommFailure, Mode::Identify)), kExitCommFailure);
  EXPECT_EQ(ExitStatusOf(Result(Outcome::Refused, Mode::Identify)), kExitRefused);
}

// One radio always traces to comms.txt. With several, each gets comms-<name>.txt: a serial path is
// cut to its last component, COM2 becomes ttyS1, a UDP target joins host and port with '-', a
// space becomes '_', ".." gets a leading '_', and repeated names are numbered -2, -3 in order of
// appearance.
TEST(RadioTargets, LabelsAndTraceFilesOfOneRadioAndOfSeveral) {
  EXPECT_EQ(TraceFileNames({RadioTarget::Serial("/dev/ttyUSB0")}), std::vector<std::string>{"comms.txt"});
  EXPECT_EQ(TraceFileNames({RadioTarget::Udp("127.0.0.2", 49152)}), std::vector<std::string>{"comms.txt"});
  const std::vector<RadioTarget> several = {RadioTarget::Serial("/dev/ttyUSB0"),
                                            RadioTarget::Udp("127.0.0.2", 49152),
                                            RadioTarget::Serial("COM2"),
                                            RadioTarget::Serial("./radio"),
                                            RadioTarget::Serial("/tmp/b/radio"),
                                            RadioTarget::Serial("serial/by-id/usb-FTDI_A5-if00"),
                                            RadioTarget::Udp("radio one", 7),
                                            RadioTarget::Serial("/tmp/c/radio"),
                                            RadioTarget::Udp("..", 9)};
  EXPECT_EQ(TraceFileNames(several),
            (std::vector<std::string>{"comms-ttyUSB0.txt", "comms-127.0.0.2-49152.txt", "comms-ttyS1.txt",
                                      "comms-radio.txt", "comms-radio-2.txt", "comms-usb-FTDI_A5-if00.txt",
                                      "comms-radio_one-7.txt", "comms-radio-3.txt", "comms-_..-9.txt"}));
  // A serial label is the port as given; a UDP label is host:port.
  EXPECT_EQ(RadioLabel(RadioTarget::Serial("ttyUSB0")), "ttyUSB0");
  EXPECT_EQ(RadioLabel(RadioTarget::Udp("192.168.1.123", 49152)), "192.168.1.123:49152");

  // LinkSettingsFor keeps the passcode and bind address from the base settings and takes kind and
  // address from the target. TargetOf reverses it, so each target survives the round trip.
  LinkSettings base;
  base.passcode = 4660;
  base.bindAddress = "127.0.0.1";
  const LinkSettings udp = LinkSettingsFor(RadioTarget::Udp("127.0.0.2", 5000), base);
  EXPECT_EQ(udp.kind, LinkKind::Udp);
  EXPECT_EQ(udp.ipAddress, "127.0.0.2");
  EXPECT_EQ(udp.udpPort, 5000);
  EXPECT_EQ(udp.passcode, 4660);
  EXPECT_EQ(udp.bindAddress, "127.0.0.1");
  const LinkSettings serial = LinkSettingsFor(RadioTarget::Serial("ttyUSB1"), base);
  EXPECT_EQ(serial.kind, LinkKind::Serial);
  EXPECT_EQ(serial.serialPort, "ttyUSB1");
  EXPECT_EQ(TargetOf(serial), RadioTarget::Serial("ttyUSB1"));
  EXPECT_EQ(TargetOf(udp), RadioTarget::Udp("127.0.0.2", 5000));
}

// The DSP number is shown in thousandths: 2005 gives 2.005 and 7 gives 0.007. The file pattern
// comes from the model number. A model with an empty name is reported as unknown and takes no
// files.
TEST(IdentifyReport, ModelNameVersionMemoryAndTheFilesTheRadioTakes) {
  const struct {
    RadioIdentified radio;
    std::vector<std::string> report;
  } cases[] = {
      {Radio(720, "Merrow 720", 1234),
       {"Radio:           ttyUSB0", "Model:           720 Merrow 720", "DSP version:     1.234", "Extended memory: no",
        "Takes files:     720*.ruf"}},
      {Radio(720, "Merrow 720", 2005, true),
       {"Radio:           ttyUSB0", "Model:           720 Merrow 720", "DSP version:     2.005",
        "Extended memory: yes (six stored programs: --slot chooses one)", "Takes files:     720*.ruf"}},
      // A radio with 0 in its model field is a Talvo: its files begin with 710.
      {Radio(710, "Talvo 710", 7),
       {"Radio:           ttyUSB0", "Model:           710 Talvo 710", "DSP version:     0.007", "Extended memory: no",
        "Takes files:     710*.ruf"}},
      {Radio(999, "", 1000),
       {"Radio:           ttyUSB0", "Model:           999 (a model this program does not know)",
        "DSP version:     1.000", "Extended memory: no", "Takes files:     none: this program cannot update it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio.model);
    EXPECT_EQ(IdentifyReport("ttyUSB0", c.radio), c.report);
  }
}

// Each event builder returns an object that JsonLine writes as one line, and Parsed reads it back
// the way any JSON consumer would.
TEST(JsonEvents, EveryEventIsOneObjectALineThatAParserReads) {
  OperationStarted started;
  started.mode = Mode::Verify;
  // The quote, line feed and 0x01 in the path must come back byte for byte from the parser, which
  // proves the writer escapes them, not merely that it writes something.
  started.filePath = "/tmp/720 \"odd\"\nname\x01.ruf";
  started.totalLines = 57;
  QJsonObject o = Parsed(JsonLine(StartedJson("ttyUSB0", started)));
  EXPECT_EQ(o["event"].toString(), "started");
  EXPECT_EQ(o["radio"].toString(), "ttyUSB0");
  EXPECT_EQ(o["mode"].toString(), "verify");
  EXPECT_EQ(o["file"].toString().toStdString(), started.filePath);
  EXPECT_EQ(o["totalLines"].toInt(), 57);

  // An identify run has no file, so the key is left out rather than written empty.
  started.mode = Mode::Identify;
  o = Parsed(JsonLine(StartedJson("ttyUSB0", started)));
  EXPECT_EQ(o["mode"].toString(), "identify");
  EXPECT_FALSE(o.contains("file"));

  o = Parsed(JsonLine(IdentifiedJson("127.0.0.2:49152", Radio(710, "Talvo 710", 1234))));
  EXPECT_EQ(o["event"].toString(), "identified");
  EXPECT_EQ(o["model"].toInt(), 710);
  EXPECT_EQ(o["modelName"].toString(), "Talvo 710");
  EXPECT_EQ(o["dspVersion"].toString(), "1.234");
  // The default of true makes a missing key fail the check instead of passing as false.
  EXPECT_EQ(o["extendedMemory"].toBool(true), false);
  EXPECT_EQ(o["files"].toString(), "710*.ruf");
  // An unknown model gives neither a name nor a file pattern.
  o = Parsed(JsonLine(IdentifiedJson("r", Radio(999, ""))));
  EXPECT_TRUE(o["modelName"].isNull());
  EXPECT_TRUE(o["files"].isNull());

  // 59 lines processed against a total of 57 come out as 57.
  o = Parsed(JsonLine(ProgressJson("r", {1, 59, 57})));
  EXPECT_EQ(o["event"].toString(), "progress");
  EXPECT_EQ(o["done"].toInt(), 57);  // never past the total
  EXPECT_EQ(o["total"].toInt(), 57);

  o = Parsed(JsonLine(LogJson("r", {"Unable to open ttyUSB0: \t\"busy\"", LogLevel::Error})));
  EXPECT_EQ(o["event"].toString(), "log");
  EXPECT_EQ(o["level"].toString(), "error");
  EXPECT_EQ(o["text"].toString(), "Unable to open ttyUSB0: \t\"busy\"");

  o = Parsed(JsonLine(MessageJson("r", "The selected RUF file is not compatible with the Merrow")));
  EXPECT_EQ(o["event"].toString(), "message");

  // The address is read with toInteger, which is wide enough for the 32-bit addresses used in the
  // finished event below.
  o = Parsed(JsonLine(RecordFailedJson("r", {23, 0x0F0100, 16})));
  EXPECT_EQ(o["event"].toString(), "record-failed");
  EXPECT_EQ(o["line"].toInt(), 23);
  EXPECT_EQ(o["address"].toInteger(), 0x0F0100);
  EXPECT_EQ(o["length"].toInt(), 16);
}

// A line of JSON may be read on a terminal: the writer escapes C0 controls,
// and DEL and the C1 controls (U+009B is CSI) are escaped too, while a
// parser reads the same text back. Other characters stay as they are.
TEST(JsonEvents, NoControlCharacterReachesTheTerminalAsItIs) {
  // ESC, DEL and the C1 characters U+009B, U+0080 and U+009F must be escaped. The other non-ASCII
  // letters must pass through untouched, and so must the radio name's own C1 character.
  const std::string text =
      "a\x1B[2J\x7F"
      "b\xC2\x9B"
      "2J\xC2\x80\xC2\x9F caf\xC3\xA9 \xC4\x80";
  const std::string line =
      JsonLine(LogJson("tty\xC2\x9B"
                       "0",
                       {text, LogLevel::Info}));
  // Every byte before the closing newline must be at least 0x20 and not DEL. Bytes above 0x7F are
  // allowed, so UTF-8 letters pass this check, and the C1 checks follow separately.
  for (const char c : line.substr(0, line.size() - 1)) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << line;
  }
  EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos) << line;
  EXPECT_EQ(line.find("\xC2\x80"), std::string::npos) << line;
  EXPECT_NE(line.find("caf\xC3\xA9 \xC4\x80"), std::string::npos) << line;
  // Escaping must lose nothing: the parser returns the original text and radio name exactly.
  const QJsonObject o = Parsed(line);
  EXPECT_EQ(o["text"].toString().toStdString(), text);
  EXPECT_EQ(o["radio"].toString().toStdString(),
            "tty\xC2\x9B"
            "0");
}

// A verify with three differing records completes but gets exit status 1, so it does not succeed.
TEST(JsonEvents, FinishedCarriesOutcomeStatusErrorsRangesAndSeconds) {
  SessionResult verify = Result(Outcome::Completed, Mode::Verify, 3);
  verify.radioAnswered = true;
  // Two records side by side and one apart, the last of the 32-bit space.
  verify.failedRecords = {{23, 0x0F0100, 16}, {24, 0x0F0110, 16}, {40, 0xFFFFFFF0, 16}};
  // The third value is shown as seconds, rounded to three decimals: 12.34567 becomes 12.346.
  QJsonObject o = Parsed(JsonLine(FinishedJson("ttyUSB0", {verify, 1, 12.34567})));
  EXPECT_EQ(o["event"].toString(), "finished");
  EXPECT_EQ(o["outcome"].toString(), "completed");
  EXPECT_EQ(o["exitStatus"].toInt(), 1);
  EXPECT_FALSE(o["succeeded"].toBool(true));
  EXPECT_TRUE(o["judged"].toBool());
  EXPECT_TRUE(o["radioAnswered"].toBool());
  EXPECT_EQ(o["errors"].toInt(), 3);
  EXPECT_DOUBLE_EQ(o["seconds"].toDouble(), 12.346);
  const QJsonArray ranges = o["differingRanges"].toArray();
  ASSERT_EQ(ranges.size(), 2);
  EXPECT_EQ(ranges[0].toObject()["first"].toInteger(), 0x0F0100);
  EXPECT_EQ(ranges[0].toObject()["last"].toInteger(), 0x0F011F);
  EXPECT_EQ(ranges[0].toObject()["firstLine"].toInt(), 23);
  EXPECT_EQ(ranges[0].toObject()["lastLine"].toInt(), 24);
  EXPECT_EQ(ranges[1].toObject()["first"].toInteger(), 0xFFFFFFF0);
  EXPECT_EQ(ranges[1].toObject()["last"].toInteger(), 0xFFFFFFFF);

  // Refused before its operation started: no result, nothing judged.
  o = Parsed(JsonLine(FinishedJson("ttyUSB0", {std::nullopt, kExitRefused, 0})));
  // No result gives outcome "refused", nothing judged and no ranges.
  EXPECT_EQ(o["outcome"].toString(), "refused");
  EXPECT_EQ(o["exitStatus"].toInt(), 3);
  EXPECT_FALSE(o["judged"].toBool(true));
  EXPECT_TRUE(o["differingRanges"].toArray().isEmpty());

  // "succeeded" says what exit status 0 says: a run that was not judged
  // (status 4) did not succeed, however smoothly it ended.
  const struct {
    const char* what;
    std::optional<SessionResult> result;
    int exitStatus;
    bool succeeded;
  } ends[] = {
      {"programmed", Result(Outcome::Completed, Mode::Program), kExitSuccess, true},
      {"identified", Result(Outcome::Identified, Mode::Identify), kExitSuccess, true},
      {"answers unexamined", Result(Outcome::Completed, Mode::Program, 0, false), kExitUnjudged, false},
      {"verify that differs", Result(Outcome::Completed, Mode::Verify, 3), kExitFlashFailed, false},
      {"silent radio", Result(Outcome::CommFailure, Mode::Program), kExitCommFailure, false},
      {"refused", std::nullopt, kExitRefused, false},
  };
  // The fallback values are the opposite of the expected ones, so a missing key fails instead of
  // passing by default.
  for (const auto& c : ends) {
    SCOPED_TRACE(c.what);
    o = Parsed(JsonLine(FinishedJson("r", {c.result, c.exitStatus, 1})));
    EXPECT_EQ(o["exitStatus"].toInt(-1), c.exitStatus);
    EXPECT_EQ(o["succeeded"].toBool(!c.succeeded), c.succeeded);
  }

  const std::pair<Outcome, const char*> names[] = {{Outcome::Refused, "refused"},
                                                   {Outcome::Completed, "completed"},
                                                   {Outcome::Identified, "identified"},
                                                   {Outcome::CommFailure, "comm-failure"},
                                                   {Outcome::ModelRefused, "model-refused"},
                                                   {Outcome::ModelUnknown, "model-unknown"},
                                                   {Outcome::SlotCancelled, "slot-cancelled"},
                                                   {Outcome::FileRefused, "file-refused"},
                                                   {Outcome::Aborted, "aborted"}};
  // Each outcome's JSON name is its enum name in lower case, with hyphens between words.
  for (const auto& [outcome, name] : names) EXPECT_STREQ(OutcomeName(outcome), name);

  // The run-wide event carries the run's exit status and the number of radios.
  o = Parsed(JsonLine(RunFinishedJson(2, 4)));
  EXPECT_EQ(o["event"].toString(), "run-finished");
  EXPECT_EQ(o["exitStatus"].toInt(), 2);
  EXPECT_EQ(o["radios"].toInt(), 4);
}

// The table word comes from the mode and cause together. A verify that follows a program reports
// both steps, and a set silent line adds the line number. A radio with no result at all reads
// "refused".
TEST(RunSummary, OneRowARadioInColumnsAsWideAsTheirWidestEntry) {
  const auto ended = [](Outcome outcome, Mode mode, EndCause cause, int errors = 0, bool judged = true) {
    SessionResult r = Result(outcome, mode, errors, judged);
    r.cause = cause;
    return r;
  };
  SessionResult silentAtLine = ended(Outcome::CommFailure, Mode::Program, EndCause::RadioSilent);
  silentAtLine.silentLine = 1204;
  SessionResult readBack = ended(Outcome::Completed, Mode::Verify, EndCause::Completed);
  readBack.followsProgram = true;
  SessionResult readBackDiffers = ended(Outcome::Completed, Mode::Verify, EndCause::FlashDiffers, 1);
  readBackDiffers.followsProgram = true;
  const struct {
    RadioEnd end;
    const char* word;
  } words[] = {
      {{ended(Outcome::Completed, Mode::Program, EndCause::Completed), 0, 1}, "programmed"},
      {{ended(Outcome::Completed, Mode::Program, EndCause::RecordsGivenUp, 2), 1, 1}, "failed"},
      {{ended(Outcome::Completed, Mode::Program, EndCause::ErrorsIgnored, 0, false), 4, 1}, "sent, unjudged"},
      {{ended(Outcome::Completed, Mode::Verify, EndCause::Completed), 0, 1}, "verified"},
      {{ended(Outcome::Completed, Mode::Verify, EndCause::FlashDiffers, 5), 1, 1}, "differs"},
      {{ended(Outcome::Completed, Mode::Test, EndCause::TestRun, 0, false), 0, 1}, "sent (test)"},
      {{ended(Outcome::Completed, Mode::Test, EndCause::FileFailed, 0, false), 1, 1}, "damaged file"},
      {{ended(Outcome::Identified, Mode::Identify, EndCause::Identified), 0, 1}, "identified"},
      {{ended(Outcome::CommFailure, Mode::Program, EndCause::NoVersionReply), 2, 1}, "no answer"},
      {{ended(Outcome::CommFailure, Mode::Program, EndCause::RadioSilent), 2, 1}, "stopped answering"},
      {{silentAtLine, 2, 1}, "silent at line 1204"},
      {{ended(Outcome::CommFailure, Mode::Program, EndCause::RadioRestarted), 2, 1}, "restarted"},
      {{ended(Outcome::CommFailure, Mode::Program, EndCause::LinkLost), 2, 1}, "link lost"},
      {{ended(Outcome::ModelRefused, Mode::Program, EndCause::OtherModel), 3, 1}, "wrong model"},
      {{ended(Outcome::Refused, Mode::Program, EndCause::LinkNotOpened), 3, 1}, "refused"},
      {{ended(Outcome::Aborted, Mode::Program, EndCause::Interrupted), 130, 1}, "interrupted"},
      {{readBack, 0, 1}, "programmed and verified"},
      {{readBackDiffers, 1, 1}, "programmed, verify differs"},
      {{std::nullopt, 3, 0}, "refused"},
  };
  for (const auto& w : words) EXPECT_EQ(OutcomeWord(w.end), w.word);

  // The column shows "-" when no radio was identified, the model name when known, and the model
  // number when the name is empty.
  EXPECT_EQ(ModelColumn(std::nullopt), "-");
  EXPECT_EQ(ModelColumn(Radio(720, "Merrow 720")), "Merrow 720");
  EXPECT_EQ(ModelColumn(Radio(999, "")), "999");

  EXPECT_EQ(SummaryTable({{"ttyUSB0", "Merrow 720", "programmed", 0, 12.34},
                          {"127.0.0.2:49152", "-", "no answer", 0, 40.0},
                          {"ttyUSB1", "Merrow 720", "failed", 12, 101.25}}),
            (std::vector<std::string>{
                "radio            model       outcome     errors  seconds",
                "ttyUSB0          Merrow 720  programmed       0     12.3",
                "127.0.0.2:49152  -           no answer        0     40.0",
                "ttyUSB1          Merrow 720  failed          12    101.2",
            }));
}

// Each cause, as the session ends with it: its name in JSON, its details,
// and the exit status its outcome gives.
TEST(JsonEvents, FinishedSaysWhyTheOperationEnded) {
  // From these rows: refusals of any kind give 3, communication failures 2, completed runs with
  // errors 1, and an interrupt 130. An unjudged program run gives 4, while an unjudged test run
  // still gives 0. A run with no result at all is named request-refused, unlike any cause listed
  // here.
  const struct {
    Outcome outcome;
    Mode mode;
    EndCause cause;
    int errors;
    bool judged;
    const char* name;
    int exitStatus;
  } cases[] = {
      {Outcome::Completed, Mode::Program, EndCause::Completed, 0, true, "completed", 0},
      {Outcome::Identified, Mode::Identify, EndCause::Identified, 0, true, "identified", 0},
      {Outcome::Refused, Mode::Program, EndCause::FileRefused, 0, true, "file-refused", 3},
      {Outcome::Refused, Mode::Program, EndCause::LinkNotOpened, 0, true, "link-not-opened", 3},
      {Outcome::ModelRefused, Mode::Program, EndCause::OtherModel, 0, true, "other-model", 3},
      {Outcome::ModelUnknown, Mode::Program, EndCause::UnknownModel, 0, true, "unknown-model", 3},
      {Outcome::SlotCancelled, Mode::Program, EndCause::SlotNotChosen, 0, true, "slot-not-chosen", 3},
      {Outcome::FileRefused, Mode::Program, EndCause::FileRefused, 0, true, "file-refused", 3},
      {Outcome::CommFailure, Mode::Program, EndCause::NoVersionReply, 0, true, "no-version-reply", 2},
      {Outcome::CommFailure, Mode::Program, EndCause::RadioSilent, 0, true, "radio-silent", 2},
      {Outcome::CommFailure, Mode::Verify, EndCause::RadioRestarted, 0, true, "radio-restarted", 2},
      {Outcome::CommFailure, Mode::Program, EndCause::LinkLost, 0, true, "link-lost", 2},
      {Outcome::Completed, Mode::Program, EndCause::RecordsGivenUp, 2, true, "records-given-up", 1},
      {Outcome::Completed, Mode::Verify, EndCause::FlashDiffers, 2, true, "flash-differs", 1},
      {Outcome::Aborted, Mode::Program, EndCause::Interrupted, 0, true, "interrupted", 130},
      {Outcome::Completed, Mode::Test, EndCause::TestRun, 0, false, "test-run", 0},
      {Outcome::Completed, Mode::Program, EndCause::ErrorsIgnored, 0, false, "errors-ignored", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionResult result = Result(c.outcome, c.mode, c.errors, c.judged);
    result.cause = c.cause;
    // The silent line and try count are set only for a silent radio, and causeDetail only for a
    // lost link, so the key checks below show that each detail appears only with its own cause.
    if (c.cause == EndCause::RadioSilent) {
      result.silentLine = 1204;
      result.tries = 8;
    }
    if (c.cause == EndCause::LinkLost) result.causeDetail = "No such device";
    // The exit status comes from ExitStatusOf, not from the table, so the JSON is built from the
    // status the program itself would pick.
    const int status = ExitStatusOf(result);
    EXPECT_EQ(status, c.exitStatus);
    const QJsonObject o = Parsed(JsonLine(FinishedJson("ttyUSB0", {result, status, 1})));
    EXPECT_EQ(o["cause"].toString().toStdString(), c.name);
    EXPECT_EQ(o.contains("silentLine"), c.cause == EndCause::RadioSilent);
    if (c.cause == EndCause::RadioSilent) {
      EXPECT_EQ(o["silentLine"].toInt(), 1204);
      EXPECT_EQ(o["tries"].toInt(), 8);
    }
    EXPECT_EQ(o.contains("causeDetail"), c.cause == EndCause::LinkLost);
  }
  // Refused before its operation started: the request itself.
  EXPECT_EQ(Parsed(JsonLine(FinishedJson("ttyUSB0", {std::nullopt, kExitRefused, 0})))["cause"].toString(),
            "request-refused");
}

}  // namespace
