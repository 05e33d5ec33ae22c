// SPDX-License-Identifier: GPL-3.0-or-later
// SerialLink on pseudo-terminals: the test holds the master side (the radio's
// end of the cable), the link opens the slave, and a test loop pumps the
// link's descriptor in real time. The low-latency request needs a real USB
// serial adapter, named by the environment, and skips without one.

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unique_fd.h"
#include "links/serial/open_failure.h"
#include "links/serial/port_list.h"
#include "links/serial/serial_link.h"
#include "support/pty_pair.h"
#include "support/temp_files.h"
#include "support/test_loop.h"

namespace {

using namespace std::chrono_literals;
using Trace = std::pair<std::string, std::string>;  // label, text

// Bound on a real-time wait for what must happen; reaching it is a failure.
constexpr auto kMustHappen = 3s;
// How long to watch for a reply that must not come.
constexpr auto kQuietSpell = 100ms;
// Bytes from the master reach the slave through a kernel work queue; this
// much pumping lets the link take them.
constexpr auto kSettle = 50ms;
constexpr std::string_view kUsingSerial = "Using Serial Interface \r\n";
// A command longer than a pseudo-terminal's queues hold (some kilobytes).
constexpr std::size_t kMoreThanAPtyHolds = std::size_t{32} * 1024;

std::span<const std::uint8_t> SpanOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Bytes as runs, "32768 x 'A', ?V\r", so that a failure shows where a
// stream of kilobytes went wrong.
std::string Runs(std::string_view bytes) {
  constexpr std::size_t kShortestRun = 8;
  std::vector<std::string> parts;
  std::string loose;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find_first_not_of(bytes[at], at), bytes.size());
    if (end - at < kShortestRun) {
      loose.append(bytes.substr(at, end - at));
    } else {
      if (!loose.empty()) parts.push_back(EscapeControlCharacters(std::exchange(loose, {})));
      parts.push_back(std::to_string(end - at) + " x '" + EscapeControlCharacters(bytes.substr(at, 1)) + "'");
    }
    at = end;
  }
  if (!loose.empty()) parts.push_back(EscapeControlCharacters(loose));
  std::string shown;
  for (const std::string& part : parts) shown += (shown.empty() ? "" : ", ") + part;
  return shown;
}

// What the link reports, as the engine would get it.
class LinkRecorder : public LinkObserver {
 public:
  void OnReply(std::span<const std::uint8_t> reply) override {
    EXPECT_EQ(reply.data()[reply.size()], 0) << "no zero byte after the reply";
    replies.emplace_back(reply.begin(), reply.end());
  }
  void OnLinkTrace(std::string_view label, std::string_view text) override { traces.emplace_back(label, text); }
  void OnLinkLost(std::error_code why) override { losses.push_back(why); }

  std::vector<std::string> replies;
  std::vector<Trace> traces;
  std::vector<std::error_code> losses;
};

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Only root gets past a port held exclusively.
constexpr std::string_view kNeedsRoot = "only root can look at a port held exclusively";
bool IsRoot() { return ::geteuid() == 0; }

// A descriptor of the device of its own, to look at what the link left.
UniqueFd LookAt(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

int ExclusiveFlag(const std::string& path) {
  const UniqueFd device = LookAt(path);
  int exclusive = -1;
  if (!device || ::ioctl(device.Get(), TIOCGEXCL, &exclusive) != 0) ADD_FAILURE() << std::strerror(errno);
  return exclusive;
}

class SerialLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!pty_.IsOpen()) GTEST_SKIP() << "no pseudo-terminal: " << pty_.Error();
    link_.SetObserver(&seen_);
  }

  static LinkSettings OnPort(const std::string& port) {
    LinkSettings settings;
    settings.serialPort = port;
    return settings;
  }
  void Open(SerialLink& link, const std::string& port) { EXPECT_FALSE(link.Open(OnPort(port))) << port; }
  void OpenPty() { Open(link_, pty_.SlavePath()); }

  termios DeviceSettings() {
    termios line{};
    const UniqueFd device = LookAt(pty_.SlavePath());
    EXPECT_TRUE(device && ::tcgetattr(device.Get(), &line) == 0) << std::strerror(errno);
    return line;
  }
  speed_t DeviceSpeed() {
    const termios line = DeviceSettings();
    return ::cfgetospeed(&line);
  }
  void SetLine(const std::function<void(termios&)>& change) {
    termios line = pty_.SlaveSettings();
    change(line);
    ASSERT_EQ(::tcsetattr(pty_.Master(), TCSANOW, &line), 0) << std::strerror(errno);
  }

  bool WaitForReplies(std::size_t count) {
    return loop_.WaitUntil([&] { return seen_.replies.size() >= count; }, kMustHappen);
  }
  bool StaysQuiet(std::size_t count) {
    return !loop_.WaitUntil([&] { return seen_.replies.size() > count; }, kQuietSpell);
  }
  void Settle() {
    loop_.WaitUntil([] { return false; }, kSettle);
  }
  // The radio sends: a burst with a carriage return is waited for as a reply.
  void Deliver(const std::string& burst) {
    const std::size_t before = seen_.replies.size();
    pty_.Write(burst);
    if (burst.find('\r') == std::string::npos)
      Settle();
    else
      ASSERT_TRUE(WaitForReplies(before + 1)) << "no reply to " << burst.substr(0, 16);
  }

  // XOFF from the radio's end stops the line; the carriage return after it
  // shows that the link's side has seen it.
  void HoldTheLine() {
    SetLine([](termios& line) { line.c_iflag |= IXON; });
    Deliver("\x13\r");
  }
  // XON, seen as HoldTheLine's XOFF, with the clock standing still: a
  // command's time on it must not pass while the pseudo-terminal works.
  void FreeTheLine() {
    const std::size_t before = seen_.replies.size();
    pty_.Write("\x11\r");
    ASSERT_TRUE(loop_.PumpUntil([&] { return seen_.replies.size() > before; }, kMustHappen)) << "XON not seen";
  }
  // What the link sends, up to size bytes, the loop pumped meanwhile so that
  // the link writes what waits as the line takes it.
  std::string ReceiveWhilePumping(std::size_t size, std::chrono::milliseconds bound = kMustHappen) {
    std::string got;
    loop_.PumpUntil(
        [&] {
          got += pty_.ReadAvailable();
          return got.size() >= size;
        },
        bound);
    return got;
  }

  PtyPair pty_;
  TestLoop loop_;
  LinkRecorder seen_;
  SerialLink link_{loop_};
};

// ------------------------------------------------------------------- opening

TEST_F(SerialLinkTest, OpenSetsUpTheRadioLine) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  // The line as a terminal program leaves it: slow, cooked, echoing,
  // hanging up on close.
  SetLine([](termios& line) {
    ::cfsetspeed(&line, B9600);
    line.c_cflag |= HUPCL;
    line.c_cflag &= ~CRTSCTS;
    line.c_lflag |= ICANON | ECHO | ISIG;
    line.c_iflag |= ICRNL | IXON | IXOFF;
    line.c_oflag |= OPOST;
  });
  OpenPty();

  const termios line = DeviceSettings();
  EXPECT_EQ(::cfgetispeed(&line), static_cast<speed_t>(B57600));
  EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B57600));
  struct Flags {
    const char* name;
    tcflag_t termios::*field;
    tcflag_t mask;
    tcflag_t expected;
  };
  const Flags flags[] = {
      {"8 data bits", &termios::c_cflag, CSIZE, CS8},
      {"no parity, 1 stop bit", &termios::c_cflag, PARENB | CSTOPB, 0},
      {"RTS/CTS handshake", &termios::c_cflag, CRTSCTS, CRTSCTS},
      {"DTR stays up on close", &termios::c_cflag, HUPCL, 0},
      {"receiver on, carrier ignored", &termios::c_cflag, CREAD | CLOCAL, CREAD | CLOCAL},
      {"raw input", &termios::c_lflag, ICANON | ECHO | ISIG | IEXTEN, 0},
      {"bytes untranslated, no XON/XOFF", &termios::c_iflag, ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF, 0},
      {"raw output", &termios::c_oflag, OPOST, 0},
  };
  for (const Flags& f : flags) EXPECT_EQ(line.*f.field & f.mask, f.expected) << f.name;
  EXPECT_EQ(ExclusiveFlag(pty_.SlavePath()), 1);
}

TEST_F(SerialLinkTest, OpeningAgainClosesThePortFirstAndClosingGivesItBack) {
  if (!IsRoot()) GTEST_SKIP() << kNeedsRoot;
  const int baseline = OpenDescriptorCount();
  auto link = std::make_unique<SerialLink>(loop_);
  link->SetObserver(&seen_);
  Open(*link, pty_.SlavePath());
  SetLine([](termios& line) { ::cfsetspeed(&line, B9600); });

  // No complaint: the old port was closed before its own lock could refuse.
  Open(*link, pty_.SlavePath());
  EXPECT_EQ(DeviceSpeed(), static_cast<speed_t>(B57600));
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
  // Only the new port is watched: one carriage return, one reply.
  Deliver("READY\r");
  EXPECT_TRUE(StaysQuiet(1));
  EXPECT_TRUE(seen_.losses.empty());

  // A port that cannot be opened closes the one before all the same.
  EXPECT_TRUE(link->Open(OnPort("/dev/flash-update-test-no-such-port")));
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(ExclusiveFlag(pty_.SlavePath()), 0);
  pty_.Write("LATE\r");
  EXPECT_TRUE(StaysQuiet(1));

  Open(*link, pty_.SlavePath());
  link.reset();
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(ExclusiveFlag(pty_.SlavePath()), 0);
}

// The hint after the system's text for a missing device.
std::string ExistingPortsHint() {
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  if (ports.empty()) return " (no serial port found on this machine: is the cable plugged in?)";
  std::string hint = " (serial ports on this machine:";
  for (const SerialPortInfo& port : ports) hint += " " + port.path;
  return hint + ")";
}

// The name /proc gives this test program.
std::string OwnCommandName() {
  std::string name = ReadFileBytes("/proc/self/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// No radio can answer: the open fails, and the log and a message say why.
// The other program holding the port is this test itself.
TEST_F(SerialLinkTest, PortThatCannotBeOpenedFailsTheOpenWithTheReason) {
  const TempDir dir;
  const std::string file = dir.Write("radio.txt", "not a port");
  const std::string folder = dir.path().string();
  const std::string missing = "/dev/flash-update-test-no-such-port";
  struct Case {
    const char* name;
    std::string port;
    std::string path;
    int error;
    std::string hint;
  };
  const Case cases[] = {
      {"held by another program", pty_.SlavePath(), pty_.SlavePath(), EBUSY,
       " (another program holds the port), held by " + OwnCommandName() + " (pid " + std::to_string(::getpid()) + ")"},
      {"missing device path", missing, missing, ENOENT, ExistingPortsHint()},
      {"missing device name", "ttyFlashUpdateTestNoSuchPort", "/dev/ttyFlashUpdateTestNoSuchPort", ENOENT,
       ExistingPortsHint()},
      {"no terminal", "/dev/null", "/dev/null", ENOTTY, " (not a serial port)"},
      {"regular file", file, file, ENOTTY, " (not a serial port)"},
      {"folder", folder, folder, EISDIR, " (not a serial port)"},
  };
  // The other program, with a line of its own.
  SetLine([](termios& line) { ::cfsetspeed(&line, B9600); });
  const UniqueFd otherProgram = LookAt(pty_.SlavePath());
  ASSERT_EQ(::flock(otherProgram.Get(), LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
  ASSERT_NE(::access(missing.c_str(), F_OK), 0) << missing << " exists on this machine";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int baseline = OpenDescriptorCount();
    const LinkOpenError error = link_.Open(OnPort(c.port));
    EXPECT_EQ(error.step, LinkOpenError::Step::OpenPort);
    EXPECT_EQ(error.reason, std::error_code(c.error, std::system_category()));
    const std::string reason = "Unable to open " + c.path + ": " + std::strerror(c.error) + c.hint;
    EXPECT_EQ(DescribeSerialOpenFailure(c.port, error.reason), reason);
    EXPECT_EQ(OpenDescriptorCount(), baseline);

    // A command goes nowhere, and nothing is watched.
    link_.Send(SpanOf("?V\r"));
    link_.DiscardInput();
    EXPECT_FALSE(loop_.RunPending());
    EXPECT_EQ(OpenDescriptorCount(), baseline);
  }
  EXPECT_EQ(pty_.ReadAvailable(), "");
  // The refused open left the other program's line alone.
  EXPECT_EQ(DeviceSpeed(), static_cast<speed_t>(B9600));
  EXPECT_TRUE(seen_.losses.empty());
}

// What cannot be made to happen as root: the hints by their error alone.
TEST(SerialLinkOpenFailure, HintSaysWhatToDo) {
  struct Case {
    int error;
    std::string hint;
  };
  const std::string dialout = " (add your user to the \"dialout\" group, then log out and in again)";
  const Case cases[] = {{EACCES, dialout}, {EPERM, dialout}, {EIO, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeSerialOpenFailure("COM1", std::error_code(c.error, std::system_category())),
              "Unable to open /dev/ttyS0: " + std::string(std::strerror(c.error)) + c.hint);
  }
}

// ----------------------------------------------------------------- receiving

TEST_F(SerialLinkTest, CarriageReturnEndsAReply) {
  struct Case {
    const char* name;
    std::vector<std::string> bursts;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"one reply per carriage return", {"READY\r", "VER 1234 720\r"}, {"READY\r", "VER 1234 720\r"}},
      {"a reply in pieces", {"VER", " 1234", " 720\r"}, {"VER 1234 720\r"}},
      {"two replies in one read are two, in order", {"A\rB\r"}, {"A\r", "B\r"}},
      {"CR LF line ends: the line feed is part of no reply", {"READY\r\n:E7\r\n"}, {"READY\r", ":E7\r"}},
      {"the line feed written apart", {"READY\r", "\n", ":E7\r"}, {"READY\r", ":E7\r"}},
      {"zero bytes and blanks before a reply", {std::string("\0\0 :E7\r", 7)}, {":E7\r"}},
      {"a long line: its first 128 bytes, the rest dropped",
       {std::string(199, 'x') + "\r", "OK\r"},
       {std::string(kMaxSerialReplySize, 'x'), "OK\r"}},
      {"a line that fills what waits is still heard",
       {std::string(kMaxSerialPendingSize - 1, 'y') + "\r"},
       {std::string(kMaxSerialReplySize, 'y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen_.replies.clear();
    OpenPty();
    for (const std::string& burst : c.bursts) ASSERT_NO_FATAL_FAILURE(Deliver(burst));
    EXPECT_TRUE(StaysQuiet(c.replies.size()));
    EXPECT_EQ(seen_.replies, c.replies);
  }
  EXPECT_TRUE(seen_.losses.empty());
}

TEST_F(SerialLinkTest, ReplyIsTracedInHex) {
  OpenPty();
  Deliver(std::string("VER 7\x01\xAB\r"));
  const std::vector<Trace> expected = {{"Serial Receive ", "56 45 52 20 37 01 AB 0D "}};
  EXPECT_EQ(seen_.traces, expected);
}

TEST_F(SerialLinkTest, NoiseWithoutCarriageReturnIsDroppedAndTheNextReplyHeard) {
  OpenPty();
  pty_.Write(std::string(5000, 'x'));
  ASSERT_TRUE(loop_.WaitUntil([&] { return !seen_.traces.empty(); }, kMustHappen));
  const std::vector<Trace> expected = {{"Serial Receive ", "dropped 5000 bytes without a carriage return"}};
  EXPECT_EQ(seen_.traces, expected);
  Deliver("READY\r");
  EXPECT_EQ(seen_.replies, std::vector<std::string>{"READY\r"});
}

TEST_F(SerialLinkTest, DiscardInputDropsWhatWaits) {
  struct Case {
    const char* name;
    bool linkHasReadIt;
  };
  for (const Case& c : {Case{"in the kernel", false}, Case{"read by the link", true}}) {
    SCOPED_TRACE(c.name);
    seen_.replies.clear();
    OpenPty();
    pty_.Write("stale");
    if (c.linkHasReadIt) Settle();
    link_.DiscardInput();
    Deliver("OK\r");
    EXPECT_EQ(seen_.replies, std::vector<std::string>{"OK\r"});
  }
}

// ------------------------------------------------------------------- sending

TEST_F(SerialLinkTest, SendWritesTheBytesUnchanged) {
  OpenPty();
  const std::string command("B\x03\x00\x10\r\n\xFF", 7);
  link_.Send(SpanOf(command));
  EXPECT_EQ(pty_.Read(command.size()), command);
  EXPECT_EQ(pty_.Read(1, std::chrono::milliseconds(kQuietSpell).count()), "");
}

// A pseudo-terminal has no CTS line; XOFF from the radio's end holds the
// line the same way. The slave then takes no byte at all and is not
// writable until XON: a command waits in the link whole.
TEST_F(SerialLinkTest, HeldCommandWaitsForTheLineUntilItsTimeIsUp) {
  enum class Meanwhile { Nothing, DiscardInput, OpenAgain };
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::int64_t heldMs;  // on the test clock, from the first command on
    Meanwhile meanwhile;
    std::string received;  // once the line frees and "go" is sent
  };
  const Case cases[] = {
      {"freed within n + 1 ms: the command goes whole", {"held"}, 4, Meanwhile::Nothing, "heldgo"},
      {"held n + 1 ms: given up", {"held"}, 5, Meanwhile::Nothing, "go"},
      {"the carriage return behind a command has its time once the command has gone",
       {"held", "\r"},
       4,
       Meanwhile::Nothing,
       "held\rgo"},
      {"what was sent behind a command given up goes with it", {"held", "\r"}, 5, Meanwhile::Nothing, "go"},
      {"discarding input drops what waits to go out", {"held"}, 0, Meanwhile::DiscardInput, "go"},
      {"opening afresh drops what waits", {"held"}, 0, Meanwhile::OpenAgain, "go"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPty();
    ASSERT_NO_FATAL_FAILURE(HoldTheLine());
    for (const std::string& command : c.commands) link_.Send(SpanOf(command));
    loop_.Advance(c.heldMs);
    if (c.meanwhile == Meanwhile::DiscardInput) link_.DiscardInput();
    if (c.meanwhile == Meanwhile::OpenAgain) OpenPty();
    EXPECT_EQ(pty_.ReadAvailable(), "");

    ASSERT_NO_FATAL_FAILURE(FreeTheLine());
    link_.Send(SpanOf("go"));
    EXPECT_EQ(ReceiveWhilePumping(c.received.size()), c.received);
    EXPECT_EQ(ReceiveWhilePumping(1, kQuietSpell), "");
  }
  EXPECT_TRUE(seen_.losses.empty());
}

// A radio's end that reads nothing: the pseudo-terminal takes some kilobytes
// and then no more until the test reads, as a line whose output queue fills
// while flow control holds it. Unlike XOFF, the line takes part of a command.
TEST_F(SerialLinkTest, CommandsTheLineTakesInPartsArriveWholeAndInOrder) {
  OpenPty();
  const std::vector<std::string> commands = {std::string(kMoreThanAPtyHolds, 'A'), "?V\r",
                                             std::string(kMoreThanAPtyHolds, 'C')};
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& command : commands) link_.Send(SpanOf(command));
  // Far below the n + 1 ms the commands may wait: Send waited for nothing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kMustHappen);

  const std::string all = commands[0] + commands[1] + commands[2];
  EXPECT_EQ(Runs(ReceiveWhilePumping(all.size())), Runs(all));
  EXPECT_TRUE(seen_.losses.empty());
}

// Each command has its n + 1 ms from when the line is asked for its first
// byte: the time the line held the command before it is not its own.
TEST_F(SerialLinkTest, CommandsTimeStartsWhenTheOneBeforeHasGone) {
  OpenPty();
  const std::string first(kMoreThanAPtyHolds, 'A');
  const std::string second(kMoreThanAPtyHolds, 'B');
  link_.Send(SpanOf(first));
  link_.Send(SpanOf(second));
  const auto firstTime = static_cast<std::int64_t>(first.size()) + 1;
  loop_.Advance(firstTime - 1);
  // The radio's end takes the first command; the second fills the line.
  std::string got = ReceiveWhilePumping(first.size());
  loop_.Advance(1000);  // past the first one's time, far within the second's
  got += ReceiveWhilePumping(first.size() + second.size() - got.size());
  EXPECT_EQ(Runs(got), Runs(first + second));
}

// The radio's end reads nothing until the command's time is up: the line
// has taken part of it, and the flush takes back what the kernel still holds.
TEST_F(SerialLinkTest, CommandGivenUpLeavesNothingToRunIntoTheNext) {
  OpenPty();
  const std::string held(kMoreThanAPtyHolds, 'B');
  link_.Send(SpanOf(held));
  loop_.PumpUntil([] { return false; }, kSettle);  // the line takes what it has room for
  loop_.Advance(static_cast<std::int64_t>(held.size()) + 1);

  // What reached the radio's end before the flush is out of its reach, as
  // bytes already on the wire are: the master's own input queue.
  int onTheWire = 0;
  ASSERT_EQ(::ioctl(pty_.Master(), FIONREAD, &onTheWire), 0) << std::strerror(errno);
  link_.Send(SpanOf("?V\r"));
  const std::string expected = std::string(static_cast<std::size_t>(onTheWire), 'B') + "?V\r";
  EXPECT_EQ(Runs(ReceiveWhilePumping(expected.size())), Runs(expected));
  EXPECT_EQ(ReceiveWhilePumping(1, kQuietSpell), "");
}

// Several radios on one loop: a line that flow control holds must not hold
// up the command of another.
TEST_F(SerialLinkTest, HeldLineDoesNotHoldUpAnotherLink) {
  PtyPair otherCable;
  ASSERT_TRUE(otherCable.IsOpen()) << otherCable.Error();
  LinkRecorder otherSeen;
  SerialLink other(loop_);
  other.SetObserver(&otherSeen);
  Open(other, otherCable.SlavePath());
  OpenPty();
  ASSERT_NO_FATAL_FAILURE(HoldTheLine());

  // Its time is far beyond the bound of the waits below.
  const std::string held(kMoreThanAPtyHolds, 'H');
  const auto start = std::chrono::steady_clock::now();
  link_.Send(SpanOf(held));
  other.Send(SpanOf("?V\r"));
  EXPECT_EQ(otherCable.Read(3), "?V\r");
  EXPECT_LT(std::chrono::steady_clock::now() - start, kMustHappen);
  EXPECT_EQ(pty_.ReadAvailable(), "");

  ASSERT_NO_FATAL_FAILURE(FreeTheLine());
  EXPECT_EQ(Runs(ReceiveWhilePumping(held.size())), Runs(held));
  EXPECT_TRUE(seen_.losses.empty());
  EXPECT_TRUE(otherSeen.losses.empty());
}

// ----------------------------------------------------------------- hang-up

TEST_F(SerialLinkTest, HangUpIsReportedOnceAndTheNextOpenOpensAgain) {
  const int baseline = OpenDescriptorCount();  // the pty's master among them
  OpenPty();
  Deliver("READY\r");

  pty_.CloseMaster();
  ASSERT_TRUE(loop_.WaitUntil([&] { return !seen_.losses.empty(); }, kMustHappen));
  EXPECT_TRUE(seen_.losses.front()) << "lost without a reason";
  // Nothing is watched any more: the loop goes idle instead of spinning.
  EXPECT_FALSE(loop_.RunPending());
  EXPECT_EQ(OpenDescriptorCount(), baseline - 1);
  link_.Send(SpanOf("?V\r"));
  link_.DiscardInput();
  EXPECT_FALSE(loop_.RunPending());
  EXPECT_EQ(seen_.losses.size(), 1u);

  PtyPair replugged;
  ASSERT_TRUE(replugged.IsOpen()) << replugged.Error();
  Open(link_, replugged.SlavePath());
  replugged.Write("VER 1234 720\r");
  ASSERT_TRUE(WaitForReplies(2));
  EXPECT_EQ(seen_.replies.back(), "VER 1234 720\r");
  EXPECT_EQ(seen_.losses.size(), 1u);
}

// A write that meets a hung-up line gives the command up at once and reports
// the loss once, from the loop: inside Send the sender is in the middle of
// its own work. A line that hangs up under a command waiting in the link is
// heard by the loop. A report still waiting belongs to the port that was lost.
TEST_F(SerialLinkTest, HangUpUnderACommandIsReportedOnceFromTheLoop) {
  enum class Then { RunTheLoop, OpenAnotherPort, DestroyTheLink };
  struct Case {
    const char* name;
    bool whileHeld;  // the command waits in the link when the line hangs up
    Then then;
    std::size_t losses;
  };
  const Case cases[] = {
      {"hung up before the command", false, Then::RunTheLoop, 1},
      {"hung up while the command waits for the line", true, Then::RunTheLoop, 1},
      {"another port opened before the loop runs", false, Then::OpenAnotherPort, 0},
      {"the link destroyed before the loop runs", false, Then::DestroyTheLink, 0},
  };
  // Long enough that giving up at its deadline would show.
  const std::string command(2000, 'B');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair cable;
    ASSERT_TRUE(cable.IsOpen()) << cable.Error();
    LinkRecorder seen;
    auto link = std::make_unique<SerialLink>(loop_);
    link->SetObserver(&seen);
    Open(*link, cable.SlavePath());

    if (c.whileHeld) {
      termios line = cable.SlaveSettings();
      line.c_iflag |= IXON;
      ASSERT_EQ(::tcsetattr(cable.Master(), TCSANOW, &line), 0) << std::strerror(errno);
      cable.Write("\x13\r");  // XOFF; the carriage return shows it was seen
      ASSERT_TRUE(loop_.WaitUntil([&] { return !seen.replies.empty(); }, kMustHappen));
    } else {
      cable.CloseMaster();
    }
    const auto start = std::chrono::steady_clock::now();
    link->Send(SpanOf(command));
    const auto waited = std::chrono::steady_clock::now() - start;
    if (c.whileHeld) cable.CloseMaster();
    EXPECT_LT(waited, 1s);
    EXPECT_TRUE(seen.losses.empty()) << "reported from inside Send";

    PtyPair replugged;
    if (c.then == Then::OpenAnotherPort) Open(*link, replugged.SlavePath());
    if (c.then == Then::DestroyTheLink) link.reset();
    loop_.RunPending();
    ASSERT_EQ(seen.losses.size(), c.losses);
    if (c.losses > 0) {
      // A command that waits in the link: the loop may hear the hang-up on
      // the read side (ENXIO) or the write side (EIO) first.
      const std::vector<int> reasons = c.whileHeld ? std::vector{EIO, ENXIO} : std::vector{EIO};
      EXPECT_NE(std::ranges::find(reasons, seen.losses.front().value()), reasons.end()) << seen.losses.front();
    }
    if (!link) continue;
    // Nothing more: no second report, and commands go nowhere.
    link->Send(SpanOf("?V\r"));
    loop_.RunPending();
    EXPECT_EQ(seen.losses.size(), c.losses);
  }
}

// ------------------------------------------------------------- real adapter

// Whether the driver of the device at path runs it with low latency; nullopt
// when it has no such setting.
std::optional<bool> LowLatency(const std::string& path) {
  const UniqueFd device = LookAt(path);
  serial_struct serial{};
  if (!device || ::ioctl(device.Get(), TIOCGSERIAL, &serial) != 0) return std::nullopt;
  return (serial.flags & ASYNC_LOW_LATENCY) != 0;
}

bool SetLowLatency(const std::string& path, bool on) {
  const UniqueFd device = LookAt(path);
  serial_struct serial{};
  if (!device || ::ioctl(device.Get(), TIOCGSERIAL, &serial) != 0) return false;
  serial.flags = static_cast<int>(on ? serial.flags | ASYNC_LOW_LATENCY : serial.flags & ~ASYNC_LOW_LATENCY);
  return ::ioctl(device.Get(), TIOCSSERIAL, &serial) == 0;
}

// A pseudo-terminal has no latency to lower: this needs a USB serial adapter.
TEST(SerialLinkOnAdapter, OpenAsksTheDriverForLowLatency) {
  const char* port = std::getenv("FLASH_UPDATE_TEST_ADAPTER");
  if (port == nullptr) GTEST_SKIP() << "needs a USB serial adapter: set FLASH_UPDATE_TEST_ADAPTER to its device";
  const std::optional<bool> before = LowLatency(port);
  if (!before || !SetLowLatency(port, false)) GTEST_SKIP() << port << ": the driver has no low-latency setting";
  TestLoop loop;
  LinkRecorder seen;
  {
    SerialLink link(loop);
    link.SetObserver(&seen);
    LinkSettings settings;
    settings.serialPort = port;
    ASSERT_FALSE(link.Open(settings));
  }
  // The driver keeps the setting after the close, where anyone may look.
  EXPECT_EQ(LowLatency(port), std::optional<bool>(true));
  SetLowLatency(port, *before);
}

}  // namespace
