// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A flash session on the test loop, with fake links, a recording observer
// and its own folder (where the files and "comms.txt" land). Error checking
// is on and the serial link is chosen, unless a test says otherwise.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/status_texts.h"
#include "engine/flash_session.h"
#include "support/fake_link.h"
#include "support/temp_files.h"
#include "support/test_loop.h"

// Everything the session told its front end, and the status panes as the
// window composes them from it.
struct RecordingObserver : SessionEvents {
  void OnStarted(const OperationStarted& e) override {
    log.clear();
    started.push_back(e);
  }
  void OnIdentified(const RadioIdentified& e) override {
    identified = e;
    texts.Identified(e);
    Panes();
  }
  void OnProgress(const LinesProcessed& e) override {
    done = e.done, total = e.total;
    if (texts.Progress(e)) progressTexts.push_back(texts.Pane(StatusTexts::kProgressPane));
    Panes();
  }
  void OnLog(const LogLine& e) override {
    log += e.text;
    if (e.level == LogLevel::Error) errorLines.emplace_back(e.text);
  }
  void OnMessage(OperationId, std::string_view text) override { messages.emplace_back(text); }
  void OnSilence(OperationId, int sending, int sendings) override { silences.emplace_back(sending, sendings); }
  void OnSlotQuestion(OperationId) override {
    ++slotQuestions;
    if (onSlotQuestion) onSlotQuestion();
  }
  void OnTraffic(OperationId, std::string_view line) override { traffic.emplace_back(line); }
  void OnFinished(const OperationFinished& e) override {
    results.push_back(e.result);
    if (e.result.outcome == Outcome::CommFailure) ++beeps;
    if (e.result.outcome == Outcome::CommFailure || e.result.outcome == Outcome::Completed) {
      texts.Finished(e);
      progressTexts.emplace_back();
    }
    Panes();
  }
  void Panes() {
    for (int i = 0; i < 3; ++i) panes[i] = texts.Pane(i);
  }

  std::string log;
  std::vector<std::string> errorLines;  // the log's lines of level Error
  std::vector<OperationStarted> started;
  std::optional<RadioIdentified> identified;
  StatusTexts texts;
  std::string panes[3];
  std::vector<std::string> progressTexts;  // every text pane 0 was given
  std::int64_t done = 0;
  std::int64_t total = 0;
  int slotQuestions = 0;
  std::function<void()> onSlotQuestion;
  std::vector<std::string> messages;
  std::vector<std::pair<int, int>> silences;  // each resend after a silence: its sending, of how many
  int beeps = 0;                              // the window beeps at a communication failure
  std::vector<SessionResult> results;
  std::vector<std::string> traffic;  // the commands and replies handed on as they went
};

// An outcome in words, for tests that compare them: "program succeeded",
// "verify failed", "not judged", "test done", "comm failure", "model refused"...
std::string Describe(const SessionResult& result);

// Two records with different checksums (E7 and CE), then the end record.
inline constexpr std::string_view kTwoRecords = ":03001000010203E7\r\n:03002000040506CE\r\n:00000001FF\r\n";
// The commands of those two records in program mode.
inline const std::string kRecord1Command{"B\x03\x00\x10\x00\x01\x02\x03\xE7\r", 10};
inline const std::string kRecord2Command{"B\x03\x00\x20\x00\x04\x05\x06\xCE\r", 10};

struct SessionRig {
  TempDir dir;
  TestLoop loop;
  FakeLink serial{LinkKind::Serial};
  FakeLink udp{LinkKind::Udp};
  RecordingObserver seen;
  FlashSession session{loop, serial, udp, seen, (dir.path() / "comms.txt").string()};
  FlashRequest request;  // the next Start's, but for the file
  int slotChoice = 0;    // the answer to the slot question; 0: none given

  SessionRig();

  // Writes the file and starts an operation on it.
  bool Start(const std::string& fileName, std::string_view content, Mode mode = Mode::Program);
  // A Merrow without extended memory, a file for it, the radio identified
  // and ready: the file's first command is out.
  void StartFirstRecord(std::string_view content = kTwoRecords);

  // The radio answers; the session handles the reply at once. A go-on reply
  // that lets a command wait (an erase after READY) lets the copy window
  // pass too, so that the command is out.
  void Reply(std::string_view text);
  // Lets the time pass in which a copy of the last echo may still come: a
  // record resent after a mismatch, or one whose echo looks like the last,
  // goes out after it.
  void Settle() { loop.Advance(kSerialCopyWindowMs + 1); }
  void PassIdentification() {
    Reply("VER 1234 720\r");
    Reply("READY\r");
  }

  FakeLink& Link() { return request.link.kind == LinkKind::Serial ? serial : udp; }
  std::size_t SentCount() { return Link().sent.size(); }
  std::string Sent(std::size_t i) { return {Link().sent.at(i).begin(), Link().sent.at(i).end()}; }
  std::string LastSent() { return Link().sent.empty() ? std::string() : Sent(SentCount() - 1); }
  // Every command sent since the last call, as Hex.
  std::vector<std::string> TakeSent();

  std::string TrafficLog() const;
  bool TrafficLogExists() const;
  // The outcomes so far, in words.
  std::vector<std::string> Outcomes() const;
  // The traffic-log line of a reply the session examined, as its bytes render.
  static std::string ReceivedLine(std::string_view hex) { return " R> " + std::string(hex) + "\r\r\n"; }
};
