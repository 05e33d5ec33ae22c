// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real ruf-flash against the simulated radio, for end-to-end tests: a
// folder per case, radio-sim on a pseudo-terminal or UDP loopback, runs of
// ruf-flash in it, and "comms.txt" taken apart.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "support/child_process.h"
#include "support/expected_image.h"
#include "support/loopback_udp.h"
#include "support/pty_pair.h"
#include "support/radio_sim_process.h"
#include "support/temp_files.h"
#include "support/text_count.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path kRufFlash = fs::path(FLASH_BINARY_DIR) / "src/app/ruf-flash";
inline const fs::path kSamples = fs::path(FLASH_SOURCE_DIR) / "samples";
inline const std::string kDemo = (kSamples / "720-demo.ruf").string();
inline const std::string kOther = (kSamples / "720-other.ruf").string();
inline const std::string kDemo740 = (kSamples / "740-demo.ruf").string();
inline const std::string kSlotDemo = (kSamples / "720-slot.ruf").string();

// Bounds for things that take milliseconds; only a machine in trouble gets
// near them.
inline constexpr auto kStartBound = 20s;
inline constexpr auto kRunBound = 60s;

// The outcome lines on standard error.
inline constexpr const char* kUpdateDone = "Flash Update Successfuly Completed !";
inline constexpr const char* kVerifyDone = "File and Firmware Sucessfully Verified";
inline constexpr const char* kProgrammedAndVerified = "Programmed and verified: the radio's flash holds the file.";
inline constexpr const char* kVerifyFailed =
    "The selected file does not match the contents of the radio's Flash Memory system. You may be using the "
    "wrong RUF file for comparison. Cycle the power on the radio and confirm the firmware revision and try "
    "again. You may want to reprogram and reverify.";
inline constexpr const char* kNoErrorCheck =
    "File Processing Complete! There is no way to determine if Flash Updating was successful because error "
    "checking was turned off.";
inline constexpr const char* kCommFailure =
    "Communication with the radio has failed. Since a programming operation was interrupted the radio may not "
    "function properly. Check for proper power and interface connections. Cycle the power on the radio and "
    "retry the programming operation.";
// The same failure when nothing that writes had reached the radio.
inline constexpr const char* kCommFailureUntouched =
    "Communication with the radio has failed before anything was written to it: the radio's flash is as it was. "
    "Check for proper power and interface connections. Cycle the power on the radio and retry the operation.";
inline constexpr const char* kNoAnswer =
    "The radio did not answer: check its power, the cable and the port (ruf-flash identify); over UDP, the "
    "passcode.";
inline constexpr const char* kNotForThisRadio = "The selected RUF file is not compatible with the Merrow";
// What follows it for the Merrow 720 of radio-sim and 740-demo.ruf.
inline constexpr const char* kNotForThisRadioWhy =
    ": the radio is model 720 (Merrow 720), and the file's name, 740-demo.ruf, gives model 740. A radio takes only a "
    "file whose name begins with its model number: 720*.ruf for this one.";

inline constexpr const char* kIgnoreBanner =
    "\r\n *** Detected Command Line Switch to Ignore Radio Responses and Errors *** \r\n";

enum class Wire { Pty, Udp };

inline std::string LinkName(Wire link) { return link == Wire::Pty ? "Pty" : "Udp"; }

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
inline bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Whether every part occurs in text, each after the one before.
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << part << "\" missing (in order) from:\n" << text;
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

// "comms.txt" taken apart: commands sent (lowercase hex as traced), replies
// examined (uppercase hex) and event texts, each in order. Every line but the
// first carries a time stamp "hh:mm:ss:mmmm"; an update read back after it
// begins its verify half's trace the same way, further on.
struct Traffic {
  std::vector<std::string> lines;  // without time stamps
  std::vector<std::string> sent;
  std::vector<std::string> received;
  std::vector<std::string> events;
  bool wellFormed = true;
  int halves = 0;  // the traces that begin in the file
};

inline bool IsTimeStamp(const std::string& line) {
  if (line.size() < 13) return false;
  for (std::size_t i = 0; i < 13; ++i) {
    const bool colon = i == 2 || i == 5 || i == 8;
    if (colon ? line[i] != ':' : !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  }
  return true;
}

inline Traffic ParseTraffic(const std::string& text) {
  Traffic t;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0 || lines[i] == "Log File Begin") {
      t.wellFormed = t.wellFormed && lines[i] == "Log File Begin";
      ++t.halves;
      t.lines.push_back(lines[i]);
      continue;
    }
    if (!IsTimeStamp(lines[i])) {
      t.wellFormed = false;
      t.lines.push_back(lines[i]);
      continue;
    }
    const std::string rest = lines[i].substr(13);
    t.lines.push_back(rest);
    if (StartsWith(rest, " R< "))
      t.sent.push_back(TrimRight(rest.substr(4)));
    else if (StartsWith(rest, " R> "))
      t.received.push_back(TrimRight(rest.substr(4)));
    else if (StartsWith(rest, "[[") && rest.size() >= 4 && rest.compare(rest.size() - 2, 2, "]]") == 0)
      t.events.push_back(rest.substr(2, rest.size() - 4));
    else
      t.wellFormed = false;
  }
  return t;
}

inline std::vector<std::string> StartingWith(const std::vector<std::string>& list, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& s : list)
    if (StartsWith(s, prefix)) out.push_back(s);
  return out;
}

// The data records of a RUF file (Intel-HEX type 00), as their text lines.
inline std::vector<std::string> DataRecords(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& record : IntelHexRecords(ReadFileBytes(path)))
    if (record.size() > 9 && record.compare(7, 2, "00") == 0) out.push_back(record);
  return out;
}

// A port that is free on both loopback addresses at the moment of asking:
// the radio binds it on one, ruf-flash on the other. The kernel hands out a
// free port on the first, so parallel tests do not meet.
inline std::optional<int> FreePortPair() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const PlainSocket program(kProgramAddress, 0);
    const int port = program.Port();
    if (port > 0 && PortFree(kRadioAddress, port)) return port;
  }
  return std::nullopt;
}

inline std::vector<std::string> RadioLogOf(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) out.push_back(TrimRight(line));
  return out;
}

inline std::vector<std::string> UpperSent(const Traffic& traffic) {
  std::vector<std::string> out;
  for (const std::string& s : traffic.sent) out.push_back(Upper(s));
  return out;
}

inline bool EndsWith(const std::vector<std::string>& list, const std::vector<std::string>& tail) {
  return list.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), list.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

struct FlashRun {
  std::optional<int> status;  // nullopt: still running at the bound (then killed)
  std::string out;
  std::string err;
  bool commsWritten = false;
  Traffic comms;
};

// One case's folder, its simulated radio, and the runs of ruf-flash in it.
class Bench {
 public:
  // ptyName: the pseudo-terminal's name in the case's folder.
  explicit Bench(Wire link, std::string ptyName = "radio")
      : link_(link), ptyName_(std::move(ptyName)), dir_("cli-e2e-" + LinkName(link), TempDir::kKeepWhenFailed) {}
  ~Bench() {
    if (radio_) radio_->Stop(kStartBound);
  }

  const fs::path& Dir() const { return dir_.path(); }
  Wire GetLink() const { return link_; }
  // A file in the case's folder; its path.
  std::string Write(const std::string& name, std::string_view content) const { return dir_.Write(name, content); }
  // The UDP port of the radio and of the program, once the radio runs.
  int UdpPort() const { return port_; }

  ::testing::AssertionResult StartRadio(std::vector<std::string> extra = {}) {
    ::testing::AssertionResult started = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::vector<std::string> argv;
      if (link_ == Wire::Pty) {
        argv.insert(argv.end(), {"--pty", (Dir() / ptyName_).string()});
      } else {
        const std::optional<int> port = FreePortPair();
        if (!port) return ::testing::AssertionFailure() << "no free UDP port on loopback";
        port_ = *port;
        argv.insert(argv.end(), {"--udp", std::string(kRadioAddress) + ":" + std::to_string(port_)});
      }
      argv.insert(argv.end(), {"--log", (Dir() / "radio.log").string()});
      argv.insert(argv.end(), extra.begin(), extra.end());
      radio_ = std::make_unique<RadioSimProcess>();
      started = radio_->Start(argv, kStartBound,
                              {Dir(), ChildProcess::Sink::Buffer(), ChildProcess::Sink::File(Dir() / "radio.err")});
      if (started) return started;
      radio_->Kill(kStartBound);
      // Over UDP another program may have taken the port meanwhile: pick again.
      if (link_ == Wire::Pty) break;
    }
    return started << "\nits standard error: " << RadioErrors();
  }

  // A command that gets no answer (a cancel) may still wait in the radio's
  // input when ruf-flash has ended; a radio stopped then never takes it in.
  void AwaitRadioLogEnding(const Traffic& traffic) const {
    const std::vector<std::string> tail = UpperSent(traffic);
    WaitForFile(
        Dir() / "radio.log", [&](const std::string& text) { return EndsWith(RadioLogOf(text), tail); }, kStartBound);
  }

  // Stops the radio; its exit status. Its log and flash dump are complete
  // only after this.
  std::optional<int> StopRadio() {
    if (!radio_) return std::nullopt;
    const std::optional<int> status = radio_->Stop(kStartBound);
    radio_.reset();
    return status;
  }

  // What the radio received, one command a line, uppercase hex.
  std::vector<std::string> RadioLog() const { return RadioLogOf(ReadFileBytes(Dir() / "radio.log")); }
  std::string RadioErrors() const { return ReadFileBytes(Dir() / "radio.err"); }

  std::vector<std::string> LinkArgs() const {
    if (link_ == Wire::Pty) return {"--port", (Dir() / ptyName_).string()};
    return {"--udp", std::string(kRadioAddress) + ":" + std::to_string(port_), "--bind", kProgramAddress};
  }

  std::unique_ptr<ChildProcess> StartFlash(std::vector<std::string> args, bool withLink = true) {
    std::vector<std::string> argv{kRufFlash.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (withLink) {
      const std::vector<std::string> link = LinkArgs();
      argv.insert(argv.end(), link.begin(), link.end());
    }
    fs::remove(Dir() / "comms.txt");
    auto flash = std::make_unique<ChildProcess>();
    flash->Start(argv,
                 {Dir(), ChildProcess::Sink::File(Dir() / "flash.out"), ChildProcess::Sink::File(Dir() / "flash.err")});
    return flash;
  }

  FlashRun Finish(ChildProcess& flash, std::chrono::seconds bound = kRunBound) const {
    FlashRun run;
    run.status = flash.Wait(bound);
    run.out = ReadFileBytes(Dir() / "flash.out");
    run.err = ReadFileBytes(Dir() / "flash.err");
    run.commsWritten = fs::exists(Dir() / "comms.txt");
    run.comms = ParseTraffic(ReadFileBytes(Dir() / "comms.txt"));
    return run;
  }

  FlashRun Flash(std::vector<std::string> args, bool withLink = true, std::chrono::seconds bound = kRunBound) {
    std::unique_ptr<ChildProcess> flash = StartFlash(std::move(args), withLink);
    EXPECT_TRUE(flash->Started());
    return Finish(*flash, bound);
  }

 private:
  Wire link_;
  std::string ptyName_;
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<RadioSimProcess> radio_;
};

inline std::string InterfaceLine(Wire link) {
  return link == Wire::Pty ? "Using Serial Interface \r\n" : "Using Ethernet Interface \r\n";
}

// The radio received what "comms.txt" says this run sent, and that is the
// last it received (earlier runs on the same radio come before).
inline void ExpectWireMatchesTrace(const Bench& bench, const Traffic& traffic) {
  const std::vector<std::string> received = bench.RadioLog();
  const std::vector<std::string> traced = UpperSent(traffic);
  EXPECT_TRUE(EndsWith(received, traced)) << ::testing::PrintToString(received) << "\ndoes not end with\n"
                                          << ::testing::PrintToString(traced);
}

// The summary of a run that reached the end of its file.
inline void ExpectEndOfAction(const Traffic& t, int failureFlag, int errors) {
  ASSERT_GE(t.events.size(), 2u);
  EXPECT_EQ(t.events[t.events.size() - 2].rfind("End of Processing " + std::to_string(errors) + " Checksum Errors", 0),
            0u)
      << t.events[t.events.size() - 2];
  EXPECT_EQ(t.events.back(),
            "END OF ACTION FailureFlag=" + std::to_string(failureFlag) + " Total Errors=" + std::to_string(errors));
}

// A run that was refused after the version reply: nothing but the version
// query (and what is named) went out, and no summary was written.
inline void ExpectStoppedAfterVersion(const Bench& bench, const FlashRun& run, const std::vector<std::string>& sent) {
  EXPECT_EQ(run.comms.sent, sent);
  EXPECT_EQ(run.comms.received.size(), 1u);
  if (!run.comms.received.empty()) {
    EXPECT_TRUE(StartsWith(run.comms.received[0], "56 45 52"));  // "VER"
  }
  EXPECT_TRUE(StartingWith(run.comms.events, "END OF ACTION").empty());
  EXPECT_FALSE(Contains(run.out, "End Of Code Processing"));
  ExpectWireMatchesTrace(bench, run.comms);
}

inline const std::vector<std::string> kProgram = {"program", kDemo, "--check-errors"};
inline const std::vector<std::string> kVerify = {"verify", kDemo, "--check-errors"};

// A run whose standard error is a terminal (a pseudo-terminal's slave, as a
// person's shell gives it): its exit status and what it wrote there.
struct TerminalRun {
  std::optional<int> status;
  std::string err;
  std::string failure;  // why the run could not be made, if it could not
};

inline TerminalRun RunOnTerminal(const std::vector<std::string>& argv, const fs::path& dir,
                                 std::chrono::milliseconds bound) {
  TerminalRun run;
  PtyPair pty;
  if (!pty.IsOpen()) return {std::nullopt, "", pty.Error()};
  // Held open here too, so that the end of the program does not end the
  // terminal before everything is read.
  const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) return {std::nullopt, "", "the terminal cannot be opened"};
  ChildProcess flash;
  if (!flash.Start(argv,
                   {dir, ChildProcess::Sink::File(dir / "flash.out"), ChildProcess::Sink::File(pty.SlavePath())})) {
    ::close(slave);
    return {std::nullopt, "", flash.StartError()};
  }
  for (const auto deadline = std::chrono::steady_clock::now() + bound;
       !run.status && std::chrono::steady_clock::now() < deadline;) {
    run.err += pty.ReadAvailable();
    run.status = flash.Wait(10ms);
  }
  run.err += pty.ReadAvailable();
  ::close(slave);
  pty.CloseMaster();
  return run;
}
