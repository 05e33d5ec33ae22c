// SPDX-License-Identifier: GPL-3.0-or-later
// ruf-flash --json against the simulated radio: standard output is nothing
// but JSON objects, one a line, read here with a real JSON parser
// (QJsonDocument), for a program, a verify that differs, a damaged file and
// a silent radio; the human text goes to standard error.

#include <gtest/gtest.h>

#include <map>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <initializer_list>

#include "support/cli_bench.h"

namespace {

struct JsonStream {
  std::vector<QJsonObject> events;
  bool allJson = true;  // every line parsed as an object
};

JsonStream ParseStream(const std::string& out) {
  JsonStream stream;
  EXPECT_TRUE(out.empty() || out.back() == '\n') << "the last event has no line end";
  for (const std::string& line : Lines(out)) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      ADD_FAILURE() << "not a JSON object: " << line << " (" << error.errorString().toStdString() << ")";
      stream.allJson = false;
      continue;
    }
    stream.events.push_back(document.object());
  }
  return stream;
}

std::vector<QJsonObject> OfKind(const JsonStream& stream, const char* kind) {
  std::vector<QJsonObject> out;
  for (const QJsonObject& e : stream.events)
    if (e["event"].toString() == kind) out.push_back(e);
  return out;
}

std::vector<std::string> Kinds(const JsonStream& stream) {
  std::vector<std::string> out;
  for (const QJsonObject& e : stream.events) out.push_back(e["event"].toString().toStdString());
  return out;
}

std::string RadioOf(const Bench& bench) { return bench.LinkArgs().at(1); }

// What every stream holds, whatever the operation: each event names the one
// radio, it starts with "started" and ends with the radio's "finished" and
// then "run-finished" with the same exit status.
void ExpectFrame(const JsonStream& stream, const Bench& bench, int exitStatus) {
  ASSERT_GE(stream.events.size(), 3u);
  EXPECT_EQ(stream.events.front()["event"].toString(), "started");
  const QJsonObject& finished = stream.events[stream.events.size() - 2];
  EXPECT_EQ(finished["event"].toString(), "finished");
  EXPECT_EQ(finished["exitStatus"].toInt(-1), exitStatus);
  EXPECT_EQ(finished["succeeded"].toBool(), exitStatus == 0);
  EXPECT_GE(finished["seconds"].toDouble(-1), 0.0);
  const QJsonObject& end = stream.events.back();
  EXPECT_EQ(end["event"].toString(), "run-finished");
  EXPECT_EQ(end["exitStatus"].toInt(-1), exitStatus);
  EXPECT_EQ(end["radios"].toInt(), 1);
  for (std::size_t i = 0; i + 1 < stream.events.size(); ++i)
    EXPECT_EQ(stream.events[i]["radio"].toString().toStdString(), RadioOf(bench)) << i;
  EXPECT_EQ(OfKind(stream, "finished").size(), 1u);
}

class CliJson : public ::testing::TestWithParam<Wire> {};

// A radio that thinks 20 ms before each answer: the 57 records take over a
// second in each half (the program, then the verify that reads it back), and
// progress would come 59 times a half without its limit of ten a second.
TEST_P(CliJson, ProgramIsAStreamOfEventsEndingInSuccess) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio({"--delay-ms", "20"}));
  const FlashRun run = bench.Flash({"program", kDemo, "--json"});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 0) << run.err;
  EXPECT_EQ(run.err, std::string(kUpdateDone) + "\n" + kProgrammedAndVerified + "\n");
  const JsonStream stream = ParseStream(run.out);
  ASSERT_TRUE(stream.allJson);
  ExpectFrame(stream, bench, 0);

  // Every event of the radio says which half it belongs to; the verify
  // half begins after the program half's last event.
  std::vector<std::string> phases;
  for (std::size_t i = 0; i + 1 < stream.events.size(); ++i) {
    const std::string phase = stream.events[i]["phase"].toString().toStdString();
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"program", "verify"}));
  const std::vector<QJsonObject> started = OfKind(stream, "started");
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0]["mode"].toString(), "program");
  EXPECT_EQ(started[1]["mode"].toString(), "verify");
  for (const QJsonObject& s : started) {
    EXPECT_EQ(s["file"].toString().toStdString(), kDemo);
    EXPECT_EQ(s["totalLines"].toInt(), 57);
  }

  // The radio names itself to each half.
  const std::vector<QJsonObject> identified = OfKind(stream, "identified");
  ASSERT_EQ(identified.size(), 2u);
  EXPECT_EQ(identified[0]["model"].toInt(), 720);
  EXPECT_EQ(identified[0]["modelName"].toString(), "Merrow 720");
  EXPECT_EQ(identified[0]["dspVersion"].toString(), "1.234");
  EXPECT_FALSE(identified[0]["extendedMemory"].toBool(true));
  EXPECT_EQ(identified[0]["files"].toString(), "720*.ruf");

  // The log, a line an event, as the desktop program shows it.
  std::vector<std::string> log;
  for (const QJsonObject& e : OfKind(stream, "log")) {
    EXPECT_EQ(e["level"].toString(), "info");
    log.push_back(e["text"].toString().toStdString());
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Flash Rom Update File - " + kDemo);
  EXPECT_NE(std::find(log.begin(), log.end(), "57 total data lines in file."), log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "End Of Code Processing, Please Standby!"), 2);

  // Before sending, the time the records and their echoes take on the
  // serial line: byte for byte what the program half's trace shows of them;
  // the verify's records are as long. Over UDP no speed is known before
  // sending.
  const bool serial = bench.GetLink() == Wire::Pty;
  if (serial) {
    const std::string trace = ReadFileBytes(bench.Dir() / "comms.txt");
    const Traffic programHalf = ParseTraffic(trace.substr(0, trace.find("Log File Begin", 1)));
    std::size_t bytes = 0;
    const auto count = [&](const std::vector<std::string>& lines, std::initializer_list<const char*> kinds) {
      for (const std::string& line : lines)
        for (const char* kind : kinds)
          if (StartsWith(line, kind)) bytes += (line.size() + 1) / 3;  // "42 10 00 ... 0d"
    };
    count(programHalf.sent, {"42 ", "41 "});  // records and segments
    count(programHalf.received, {"3A "});     // their echoes
    EXPECT_NEAR(started[0]["estimatedSeconds"].toDouble(), static_cast<double>(bytes) * 10 / 57600, 0.0005);
    EXPECT_NEAR(started[1]["estimatedSeconds"].toDouble(), started[0]["estimatedSeconds"].toDouble(), 0.0005);
    EXPECT_EQ(started[0]["baud"].toInt(), 57600);
  } else {
    for (const QJsonObject& s : started) {
      EXPECT_FALSE(s.contains("estimatedSeconds"));
      EXPECT_FALSE(s.contains("baud"));
    }
  }
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Sending the file takes less than a second at 57600 baud, and reading it back as long again."),
            serial ? 1 : 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Sending the file takes less than a second at 57600 baud."),
            serial ? 1 : 0);

  const std::vector<QJsonObject> progress = OfKind(stream, "progress");
  ASSERT_FALSE(progress.empty());
  std::map<QString, int> before;
  for (const QJsonObject& p : progress) {
    EXPECT_EQ(p["total"].toInt(), 57);
    EXPECT_GE(p["done"].toInt(), before[p["phase"].toString()]);
    EXPECT_LE(p["done"].toInt(), 57);
    before[p["phase"].toString()] = p["done"].toInt();
  }
  // Each half's last count comes before the next half, and before the end.
  EXPECT_EQ(before["program"], 57);
  EXPECT_EQ(before["verify"], 57);
  const QJsonObject finished = OfKind(stream, "finished").front();
  EXPECT_EQ(finished["phase"].toString(), "verify");
  const double seconds = finished["seconds"].toDouble();
  EXPECT_GT(seconds, 2 * 57 * 0.020);
  EXPECT_LE(static_cast<double>(progress.size()), 10 * seconds + 2) << progress.size() << " in " << seconds << " s";
  EXPECT_LT(progress.size(), 2 * 57u);

  EXPECT_EQ(finished["outcome"].toString(), "completed");
  EXPECT_TRUE(finished["judged"].toBool());
  EXPECT_TRUE(finished["radioAnswered"].toBool());
  EXPECT_EQ(finished["errors"].toInt(-1), 0);
  EXPECT_TRUE(finished["differingRanges"].toArray().isEmpty());
  EXPECT_TRUE(OfKind(stream, "record-failed").empty());
  ExpectEndOfAction(run.comms, 0, 0);
  EXPECT_EQ(bench.StopRadio(), 0);
}

// Every record of the other image differs: each is named as it is given up,
// and the end merges them into the file's two segments.
TEST_P(CliJson, VerifyThatDiffersNamesEveryRecordAndTheRanges) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio());
  ASSERT_EQ(bench.Flash(kProgram).status, 0);
  const FlashRun run = bench.Flash({"verify", kOther, "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(InOrder(run.err, {"The radio's flash differs from the file at:\n", kVerifyFailed})) << run.err;
  const JsonStream stream = ParseStream(run.out);
  ASSERT_TRUE(stream.allJson);
  ExpectFrame(stream, bench, 1);

  const std::vector<std::string> records = DataRecords(kOther);
  const std::vector<QJsonObject> failed = OfKind(stream, "record-failed");
  ASSERT_EQ(failed.size(), records.size());
  // The first of them: line 10, 16 bytes at 0xF0000 (segment F000, offset 0).
  EXPECT_EQ(failed.front()["line"].toInt(), 10);
  EXPECT_EQ(failed.front()["address"].toInteger(), 0xF0000);
  EXPECT_EQ(failed.front()["length"].toInt(), 16);
  for (std::size_t i = 0; i < failed.size(); ++i)
    EXPECT_EQ(failed[i]["length"].toInt(), std::stoi(records[i].substr(1, 2), nullptr, 16)) << i;

  const QJsonObject finished = OfKind(stream, "finished").front();
  EXPECT_EQ(finished["outcome"].toString(), "completed");
  EXPECT_EQ(finished["errors"].toInt(), static_cast<int>(records.size()));
  const QJsonArray ranges = finished["differingRanges"].toArray();
  ASSERT_EQ(ranges.size(), 2);
  const struct {
    qint64 first, last;
    int firstLine, lastLine;
  } expected[] = {{0xF0000, 0xF02FF, 10, 43}, {0xF1000, 0xF11FF, 46, 65}};
  for (int i = 0; i < 2; ++i) {
    const QJsonObject range = ranges[i].toObject();
    EXPECT_EQ(range["first"].toInteger(), expected[i].first);
    EXPECT_EQ(range["last"].toInteger(), expected[i].last);
    EXPECT_EQ(range["firstLine"].toInt(), expected[i].firstLine);
    EXPECT_EQ(range["lastLine"].toInt(), expected[i].lastLine);
  }
  EXPECT_EQ(bench.StopRadio(), 0);
}

// A damaged file is refused before anything is sent: its reason comes as a
// message, then the end.
TEST_P(CliJson, DamagedFileIsRefusedWithItsReason) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.StartRadio());
  const std::string damaged = bench.Write("720-damaged.ruf", ":03001000010203E8\r\n:00000001FF\r\n");
  const FlashRun run = bench.Flash({"program", damaged, "--json"});
  EXPECT_EQ(run.status, 3);
  const JsonStream stream = ParseStream(run.out);
  ASSERT_TRUE(stream.allJson);
  ExpectFrame(stream, bench, 3);
  // Nothing but the log between them: no radio was identified, no line sent.
  std::vector<std::string> kinds = Kinds(stream);
  std::erase(kinds, "log");
  EXPECT_EQ(kinds, (std::vector<std::string>{"started", "message", "finished", "run-finished"}));
  const std::vector<QJsonObject> messages = OfKind(stream, "message");
  ASSERT_EQ(messages.size(), 1u);
  const std::string reason = messages[0]["text"].toString().toStdString();
  EXPECT_TRUE(StartsWith(reason, "The selected file is damaged: ")) << reason;
  EXPECT_TRUE(Contains(reason, "Nothing was sent to the radio.")) << reason;
  EXPECT_EQ(run.err, reason + "\n");  // the same words for a person
  bool errorLogged = false;
  for (const QJsonObject& e : OfKind(stream, "log")) errorLogged |= e["level"].toString() == "error";
  EXPECT_TRUE(errorLogged);
  const QJsonObject finished = OfKind(stream, "finished").front();
  EXPECT_EQ(finished["outcome"].toString(), "refused");
  EXPECT_FALSE(finished["radioAnswered"].toBool(true));
  EXPECT_FALSE(run.commsWritten);
  EXPECT_EQ(bench.StopRadio(), 0);
  EXPECT_TRUE(bench.RadioLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, CliJson, ::testing::Values(Wire::Pty, Wire::Udp),
                         [](const auto& info) { return LinkName(info.param); });

// A silent radio: the version query goes unanswered for 10 s, on both links
// side by side.
TEST(CliJsonSilentRadio, IsACommunicationFailure) {
  std::vector<std::unique_ptr<Bench>> benches;
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (Wire link : {Wire::Pty, Wire::Udp}) {
    benches.push_back(std::make_unique<Bench>(link));
    ASSERT_TRUE(benches.back()->StartRadio({"--silent"}));
    runs.push_back(benches.back()->StartFlash({"program", kDemo, "--json"}));
    ASSERT_TRUE(runs.back()->Started());
  }
  for (std::size_t i = 0; i < benches.size(); ++i) {
    SCOPED_TRACE(LinkName(benches[i]->GetLink()));
    const FlashRun run = benches[i]->Finish(*runs[i], 30s);
    ASSERT_TRUE(run.status.has_value()) << "ruf-flash still running";
    EXPECT_EQ(*run.status, 2);
    EXPECT_EQ(run.err, std::string(kNoAnswer) + "\n" + kCommFailureUntouched + "\n");
    const JsonStream stream = ParseStream(run.out);
    ASSERT_TRUE(stream.allJson);
    ExpectFrame(stream, *benches[i], 2);
    EXPECT_TRUE(OfKind(stream, "identified").empty());
    const QJsonObject finished = OfKind(stream, "finished").front();
    EXPECT_EQ(finished["outcome"].toString(), "comm-failure");
    EXPECT_FALSE(finished["radioAnswered"].toBool(true));
    EXPECT_GE(finished["seconds"].toDouble(), 9.0);
    EXPECT_EQ(benches[i]->StopRadio(), 0);
  }
}

}  // namespace
