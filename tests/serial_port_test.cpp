// CSerialPort on a pseudo-terminal: the test holds the master side (the
// radio's end of the cable), the driver opens the slave.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "comms/serial/serial_port.h"
#include "support/pty_pair.h"

namespace {

// Real-time bound for something that must happen; reaching it is a failure.
constexpr std::uint32_t kMustHappenMs = 3000;
// A time-out that is expected to run out.
constexpr std::uint32_t kRunsOutMs = 100;
constexpr std::uint8_t kXoff = 0x13;
constexpr std::uint8_t kXon = 0x11;

// Views the characters of text as bytes without copying, so the span is valid only while the
// string it views is alive.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Does one ReadBytes call into a buffer of size bytes and returns the first count bytes as a
// string. A read that times out therefore still hands back what arrived before the time-out. When
// result is given, it receives the code ReadBytes returned.
std::string ReadAll(CSerialPort& port, std::size_t size, std::uint32_t timeoutMs,
                    std::uint32_t* result = nullptr) {
  std::vector<std::uint8_t> buffer(size);
  std::uint32_t count = 0;
  const std::uint32_t code = port.ReadBytes(buffer, &count, timeoutMs);
  if (result) *result = code;
  return std::string(buffer.begin(), buffer.begin() + count);
}

// Fixture that owns a pseudo-terminal pair and a driver port. Each test opens the port on the
// slave itself, so a test can start from a closed port or reopen it.
class SerialPortTest : public testing::Test {
 protected:
  // Without a pseudo-terminal the test is skipped rather than failed, and the pair's error text
  // goes into the message.
  void SetUp() override {
    if (!pty_.IsOpen()) GTEST_SKIP() << "no pseudo-terminal available: " << pty_.Error();
  }
  // Opens the driver on the slave path, passing inQueue through as the second argument; a failure
  // message shows the described LastError. Being an ASSERT inside a void helper, a failure only
  // leaves this helper, which is why callers in loops wrap it in ASSERT_NO_FATAL_FAILURE.
  void Open(std::uint32_t inQueue = 0) {
    ASSERT_EQ(port_.OpenPort(pty_.SlavePath(), inQueue, 0), kErrorSuccess)
        << DescribeSerialError(port_.LastError());
  }

  CPtyPair pty_;
  CSerialPort port_;
};

// ---------------------------------------------------------------- closed port

// Every operation of a closed port is refused with 6, leaves 6 behind, and
// gives nothing back; the queries answer -1 or 0. Closing again is fine.
void ExpectEverythingRefused(CSerialPort& port) {
  // A label for SCOPED_TRACE paired with a call that returns the driver's result code.
  struct Operation {
    const char* name;
    std::function<std::uint32_t(CSerialPort&)> call;
  };
  // The list holds an invalid flow-control mode too, which must still be refused as an invalid
  // handle, so a closed port is refused before arguments are checked.
  const std::vector<Operation> operations = {
      {"SetLineFormat", [](CSerialPort& p) { return p.SetLineFormat(57600, 8, 0, 0); }},
      {"SetEventCharacter", [](CSerialPort& p) { return p.SetEventCharacter(13, true); }},
      {"SetEventMask", [](CSerialPort& p) { return p.SetEventMask(kEvRxFlag); }},
      {"WaitForEvent", [](CSerialPort& p) { return p.WaitForEvent(kMustHappenMs); }},
      {"SetFlowControl", [](CSerialPort& p) { return p.SetFlowControl(1); }},
      {"SetFlowControl(invalid)", [](CSerialPort& p) { return p.SetFlowControl(3); }},
      {"SetReadMode", [](CSerialPort& p) { return p.SetReadMode(1); }},
      {"PurgeBuffers", [](CSerialPort& p) { return p.PurgeBuffers(); }},
      {"WriteText",
       [](CSerialPort& p) {
         // Starts at 99 so the check below proves the call sets the count to 0 rather than leaving
         // it alone.
         std::uint32_t written = 99;
         const std::uint32_t code = p.WriteText("?V\r", &written, kInfinite);
         EXPECT_EQ(written, 0u);
         return code;
       }},
      {"WriteBytes", [](CSerialPort& p) { return p.WriteBytes(Bytes("x"), nullptr, kInfinite); }},
      {"ReadBytes",
       [](CSerialPort& p) {
         std::uint8_t buffer[8];
         // As with the write, 99 shows that a refused read sets the count to 0.
         std::uint32_t count = 99;
         const std::uint32_t code = p.ReadBytes(buffer, &count, kMustHappenMs);
         EXPECT_EQ(count, 0u);
         return code;
       }},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.name);
    // ClosePort on the already closed port must succeed and reset LastError to success, so the
    // next check sees only the error left by this call.
    ASSERT_EQ(port.ClosePort(), kErrorSuccess);
    ASSERT_EQ(port.LastError(), kErrorSuccess);
    EXPECT_EQ(op.call(port), kErrorInvalidHandle);
    EXPECT_EQ(port.LastError(), kErrorInvalidHandle);
  }

  // answer is what a closed port's query must give: -1 for the line and flow settings, 0 for the
  // event mask and event character.
  struct Query {
    const char* name;
    std::function<std::int64_t(CSerialPort&)> call;
    std::int64_t answer;
  };
  const std::vector<Query> queries = {
      {"QueryBaudRate", [](CSerialPort& p) { return p.QueryBaudRate(); }, -1},
      {"QueryDataBits", [](CSerialPort& p) { return p.QueryDataBits(); }, -1},
      {"QueryParity", [](CSerialPort& p) { return p.QueryParity(); }, -1},
      {"QueryStopBits", [](CSerialPort& p) { return p.QueryStopBits(); }, -1},
      {"QueryFlowControl", [](CSerialPort& p) { return p.QueryFlowControl(); }, -1},
      {"QueryEventMask", [](CSerialPort& p) { return p.QueryEventMask(); }, 0},
      {"QueryEventCharacter", [](CSerialPort& p) { return p.QueryEventCharacter(); }, 0},
  };
  for (const Query& query : queries) {
    SCOPED_TRACE(query.name);
    ASSERT_EQ(port.ClosePort(), kErrorSuccess);
    EXPECT_EQ(query.call(port), query.answer);
    EXPECT_EQ(port.LastError(), kErrorInvalidHandle);
  }

  // SetWriteTimeouts reports through its result only.
  EXPECT_FALSE(port.SetWriteTimeouts(1, 1));
  // The invalid-handle error seen here is the one the last query left behind, since the write
  // time-out call reports only through its result.
  EXPECT_EQ(port.LastError(), kErrorInvalidHandle);
  // A closed port reports no pending events.
  EXPECT_EQ(port.TakeEvents(), 0u);
  EXPECT_FALSE(port.IsPortOpen());
}

TEST(SerialPortClosed, NeverOpenedPortRefusesEverything) {
  CSerialPort port;
  ExpectEverythingRefused(port);
}

// An event character is set before closing, so the shared checks also prove that closing forgets
// it: QueryEventCharacter must answer 0 afterwards.
TEST_F(SerialPortTest, ClosedAfterUsePortRefusesEverything) {
  Open();
  ASSERT_EQ(port_.SetEventCharacter(13, true), kErrorSuccess);
  ASSERT_EQ(port_.ClosePort(), kErrorSuccess);
  ExpectEverythingRefused(port_);
}

// ------------------------------------------------------------------- opening

TEST(SerialPortOpen, FailedOpenLeavesThePortClosedWithTheSystemError) {
  // Each name is paired with the errno value that OpenPort must return unchanged as its result
  // code and keep as LastError.
  struct Case {
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"/dev/flash-update-no-such-port", ENOENT},
      {"flash-update-no-such-port", ENOENT},  // looked up in /dev
      {"", ENOENT},
      {"/dev/null", ENOTTY},  // opens, but is no terminal
      {"/", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh port for each case, so one failed open cannot affect the next.
    CSerialPort port;
    EXPECT_EQ(port.OpenPort(c.name, 0, 0), static_cast<std::uint32_t>(c.error));
    EXPECT_EQ(port.LastError(), static_cast<std::uint32_t>(c.error));
    EXPECT_FALSE(port.IsPortOpen());
    // PurgeBuffers answering with an invalid handle shows that no descriptor was kept, even from
    // /dev/null, which does open before it fails the terminal check.
    EXPECT_EQ(port.PurgeBuffers(), kErrorInvalidHandle);
    // The system's own words reach the user.
    EXPECT_NE(DescribeSerialError(c.error).find(std::strerror(c.error)), std::string::npos);
  }
}

// Format and event mask are changed first, so the checks after the refused opens can show that
// both survived.
TEST_F(SerialPortTest, OpeningAnOpenPortFailsAndChangesNothing) {
  Open();
  ASSERT_EQ(port_.SetLineFormat(9600, 8, kNoParity, kTwoStopBits), kErrorSuccess);
  ASSERT_EQ(port_.SetEventMask(kEvRxFlag), kErrorSuccess);

  // The port's own device and an unrelated one are refused the same way, so the open-port check
  // does not depend on the name.
  for (const std::string& name : {pty_.SlavePath(), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(port_.OpenPort(name, 0, 0), kErrorAlreadyInitialized);
    EXPECT_EQ(port_.LastError(), kErrorAlreadyInitialized);
    EXPECT_TRUE(port_.IsPortOpen());
  }
  EXPECT_EQ(port_.QueryBaudRate(), 9600);
  EXPECT_EQ(port_.QueryStopBits(), kTwoStopBits);
  EXPECT_EQ(port_.QueryEventMask(), kEvRxFlag);
  // The text reaching the master proves the first descriptor is still the one in use.
  ASSERT_EQ(port_.WriteText("ok", nullptr, kInfinite), kErrorSuccess);
  EXPECT_EQ(pty_.Read(2), "ok");
}

TEST_F(SerialPortTest, SecondDriverCannotOpenTheSameDevice) {
  Open();
  ASSERT_EQ(port_.SetLineFormat(19200, 8, kNoParity, kOneStopBit), kErrorSuccess);

  CSerialPort second;
  // The second driver is refused with EBUSY because the first one holds the slave exclusively, as
  // the exclusive-flag test checks.
  EXPECT_EQ(second.OpenPort(pty_.SlavePath(), 0, 0), static_cast<std::uint32_t>(EBUSY));
  EXPECT_FALSE(second.IsPortOpen());
  // The refused open touched nothing of the first one's line.
  EXPECT_EQ(port_.QueryBaudRate(), 19200);
  ASSERT_EQ(port_.WriteText("first", nullptr, kInfinite), kErrorSuccess);
  EXPECT_EQ(pty_.Read(5), "first");

  // Closing releases the device completely.
  ASSERT_EQ(port_.ClosePort(), kErrorSuccess);
  // The same object whose open just failed can now open the device, so a failed open leaves it
  // usable.
  EXPECT_EQ(second.OpenPort(pty_.SlavePath(), 0, 0), kErrorSuccess);
}

TEST_F(SerialPortTest, OpenLeavesARawLineThatKeepsDtrOnClose) {
  // The line as a terminal program leaves it: cooked, echoing, hanging up on close.
  termios cooked = pty_.SlaveSettings();
  // HUPCL would drop DTR when the driver closes, so Open has to clear it.
  cooked.c_cflag |= HUPCL;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL | IXOFF;
  // Applied before the driver opens, so everything checked below must come from Open overwriting
  // these flags.
  ASSERT_EQ(::tcsetattr(pty_.Master(), TCSANOW, &cooked), 0);

  Open();
  const termios settings = pty_.SlaveSettings();
  // Raw line: no hang-up on close, modem lines ignored, receiver on, and no line editing, echo,
  // signals, CR translation, software flow or output processing.
  EXPECT_FALSE(settings.c_cflag & HUPCL);
  EXPECT_TRUE(settings.c_cflag & CLOCAL);
  EXPECT_TRUE(settings.c_cflag & CREAD);
  EXPECT_FALSE(settings.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(settings.c_iflag & (ICRNL | IXON | IXOFF));
  EXPECT_FALSE(settings.c_oflag & OPOST);
  // Whatever was set before, after Open the port reports 8 data bits, no parity, no flow control,
  // the default event mask and no event character.
  EXPECT_EQ(port_.QueryDataBits(), 8);
  EXPECT_EQ(port_.QueryParity(), kNoParity);
  EXPECT_EQ(port_.QueryFlowControl(), kFlowNone);
  EXPECT_EQ(port_.QueryEventMask(), kDefaultEventMask);
  EXPECT_EQ(port_.QueryEventCharacter(), 0);
}

TEST_F(SerialPortTest, PortIsExclusiveWhileOpenOnly) {
  // The slave of a pseudo-terminal lives on after the driver closes it, so
  // its exclusive flag has to be taken back explicitly.
  const auto isExclusive = [this] {
    // A second descriptor is opened read-only, non-blocking and without becoming the controlling
    // terminal, only to query the flag, and is closed at once.
    const int observer = ::open(pty_.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A failed open returns its errno negated, so -EBUSY means the exclusive flag turned this
    // observer away.
    if (observer < 0) return -errno;
    int exclusive = -1;
    const int result = ::ioctl(observer, TIOCGEXCL, &exclusive);
    ::close(observer);
    // -1000 marks a failed ioctl, kept apart from negated errno values and from the flag values 0
    // and 1.
    return result == 0 ? exclusive : -1000;
  };
  Open();
  const int whileOpen = isExclusive();
  // An exclusive terminal refuses further opens with EBUSY unless the caller is root, so without
  // root the flag cannot be read while the port is open.
  if (whileOpen == -EBUSY) GTEST_SKIP() << "only root can look at an exclusive port";
  EXPECT_EQ(whileOpen, 1);
  ASSERT_EQ(port_.ClosePort(), kErrorSuccess);
  // After close the flag must be 0, or the slave, which outlives the driver, would stay locked to
  // everyone.
  EXPECT_EQ(isExclusive(), 0);
}

// -------------------------------------------------------------- line settings

TEST_F(SerialPortTest, LineFormatIsAppliedRefusedOrRejected) {
  Open();
  // kAppliedOrRefusedByDevice accepts either success or ENOTSUP, so the same table holds on a
  // pseudo-terminal and on a real UART; kRejected requires EINVAL.
  enum Outcome { kApplied, kAppliedOrRefusedByDevice, kRejected };
  struct Case {
    std::uint32_t baud;
    int dataBits, parity, stopBits;
    Outcome outcome;
  };
  const Case cases[] = {
      {57600, 8, kNoParity, kOneStopBit, kApplied},
      {9600, 8, kNoParity, kTwoStopBits, kApplied},
      {4000000, 8, kNoParity, kOneStopBit, kApplied},
      {300, 8, kNoParity, kOneStopBit, kApplied},
      // Pseudo-terminals force 8 bits and no parity; a real UART takes these.
      {57600, 7, kEvenParity, kOneStopBit, kAppliedOrRefusedByDevice},
      {57600, 8, kOddParity, kOneStopBit, kAppliedOrRefusedByDevice},
      {57600, 8, kMarkParity, kOneStopBit, kAppliedOrRefusedByDevice},
      {57600, 8, kSpaceParity, kTwoStopBits, kAppliedOrRefusedByDevice},
      {1200, 5, kNoParity, kOne5StopBits, kAppliedOrRefusedByDevice},
      {12345, 8, kNoParity, kOneStopBit, kRejected},
      {57600, 9, kNoParity, kOneStopBit, kRejected},
      {57600, 4, kNoParity, kOneStopBit, kRejected},
      {57600, 8, 5, kOneStopBit, kRejected},
      {57600, 8, kNoParity, kOne5StopBits, kRejected},  // 1.5 needs 5 data bits
      {57600, 5, kNoParity, kTwoStopBits, kRejected},
      {57600, 8, kNoParity, 3, kRejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << c.dataBits << " parity " << c.parity
                                    << " stop " << c.stopBits);
    // Resetting to 19200 8N1 before each case gives a failing case a known line to compare
    // against.
    ASSERT_EQ(port_.SetLineFormat(19200, 8, kNoParity, kOneStopBit), kErrorSuccess);
    const std::uint32_t code = port_.SetLineFormat(c.baud, c.dataBits, c.parity, c.stopBits);
    // LastError must always equal the returned code, success included.
    EXPECT_EQ(port_.LastError(), code);
    const bool applied = code == kErrorSuccess;
    switch (c.outcome) {
      case kApplied:
        EXPECT_TRUE(applied) << DescribeSerialError(code);
        break;
      case kAppliedOrRefusedByDevice:
        if (!applied) {
          EXPECT_EQ(code, static_cast<std::uint32_t>(ENOTSUP));
        }
        break;
      case kRejected:
        EXPECT_EQ(code, static_cast<std::uint32_t>(EINVAL));
        break;
    }

    // After success every field reads back as set. After any failure, rejected or refused, the
    // line must still be 19200 8N1, so no setting is applied partly.
    if (applied) {
      EXPECT_EQ(port_.QueryBaudRate(), static_cast<std::int32_t>(c.baud));
      EXPECT_EQ(port_.QueryDataBits(), c.dataBits);
      EXPECT_EQ(port_.QueryParity(), c.parity);
      EXPECT_EQ(port_.QueryStopBits(), c.stopBits);
    } else {  // the line is as it was
      EXPECT_EQ(port_.QueryBaudRate(), 19200);
      EXPECT_EQ(port_.QueryDataBits(), 8);
      EXPECT_EQ(port_.QueryParity(), kNoParity);
      EXPECT_EQ(port_.QueryStopBits(), kOneStopBit);
    }
  }
}

TEST_F(SerialPortTest, FlowControlModesSetTheirTermiosFlags) {
  Open();
  struct Case {
    int mode;
    bool rtsCts;
    bool xonXoff;
  };
  // Hardware comes again at the end, after none, so the checks prove that turning it off clears
  // CRTSCTS and turning it on sets it again.
  const Case cases[] = {
      {kFlowHardware, true, false},
      {kFlowSoftware, false, true},
      {kFlowNone, false, false},
      {kFlowHardware, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(port_.SetFlowControl(c.mode), kErrorSuccess);
    const termios settings = pty_.SlaveSettings();
    // Software mode must set both IXON and IXOFF, so output is paused on request and input can ask
    // the other end to pause.
    EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, c.rtsCts);
    EXPECT_EQ((settings.c_iflag & IXON) != 0, c.xonXoff);
    EXPECT_EQ((settings.c_iflag & IXOFF) != 0, c.xonXoff);
    EXPECT_EQ(port_.QueryFlowControl(), c.mode);
  }
}

TEST_F(SerialPortTest, UnknownModesAreRejectedAndChangeNothing) {
  Open();
  // Each valid mode is set first, so the invalid modes are tried from all three starting states.
  for (int mode : {kFlowNone, kFlowHardware, kFlowSoftware}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(port_.SetFlowControl(mode), kErrorSuccess);
    const termios before = pty_.SlaveSettings();
    // 3 and -1 lie just outside the valid modes on either side.
    for (int invalid : {3, -1}) {
      EXPECT_EQ(port_.SetFlowControl(invalid), kErrorInvalidArg);
      EXPECT_EQ(port_.LastError(), kErrorInvalidArg);
    }
    const termios after = pty_.SlaveSettings();
    // The termios flags and the reported mode must be exactly as before the refused calls.
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(port_.QueryFlowControl(), mode);
  }

  // A blocking port stays blocking: an empty read runs into its time-out...
  ASSERT_EQ(port_.SetReadMode(kReadBlocking), kErrorSuccess);
  // An invalid read mode is refused with the invalid-argument error and leaves the blocking mode
  // in force, as the read below shows.
  EXPECT_EQ(port_.SetReadMode(2), kErrorInvalidArg);
  EXPECT_EQ(port_.LastError(), kErrorInvalidArg);
  std::uint32_t result = 0;
  EXPECT_EQ(ReadAll(port_, 4, kRunsOutMs, &result), "");
  EXPECT_EQ(result, kErrorTimeout);

  // ...and a non-blocking one returns at once, long before its time-out.
  ASSERT_EQ(port_.SetReadMode(kReadNonBlocking), kErrorSuccess);
  EXPECT_EQ(port_.SetReadMode(-1), kErrorInvalidArg);
  // With the long time-out, a read that still blocked would end with the time-out code, so success
  // with no bytes shows it returned without waiting.
  EXPECT_EQ(ReadAll(port_, 4, kMustHappenMs, &result), "");
  EXPECT_EQ(result, kErrorSuccess);
}

// ------------------------------------------------------------ reads and writes

TEST_F(SerialPortTest, ReadModes) {
  struct Case {
    const char* name;
    int mode;
    std::string arriving;
    std::size_t asked;
    std::uint32_t timeoutMs;
    std::uint32_t result;
    std::string delivered;
  };
  const Case cases[] = {
      {"non-blocking, nothing queued: at once, nothing", kReadNonBlocking, "", 16, kMustHappenMs,
       kErrorSuccess, ""},
      {"blocking: waits for the full count", kReadBlocking, "READY\r", 6, kMustHappenMs,
       kErrorSuccess, "READY\r"},
      {"blocking, too few: time-out keeps what came", kReadBlocking, "abc", 8, kRunsOutMs,
       kErrorTimeout, "abc"},
  };
  // The port is opened and closed for each case, so every case starts with a fresh port and
  // nothing queued.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT_NO_FATAL_FAILURE stops the test if Open failed, since an ASSERT inside the helper
    // only leaves the helper.
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(port_.SetReadMode(c.mode), kErrorSuccess);
    // The data is sent before the read, so a blocking read can get its whole count; the third case
    // gets only 3 of the 8 bytes it asked for and ends on the short time-out.
    pty_.Write(c.arriving);
    std::uint32_t result = 0;
    EXPECT_EQ(ReadAll(port_, c.asked, c.timeoutMs, &result), c.delivered);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(port_.LastError(), c.result);
    ASSERT_EQ(port_.ClosePort(), kErrorSuccess);
  }
}

TEST_F(SerialPortTest, WriteReachesTheOtherEnd) {
  Open();
  struct Case {
    const char* name;
    std::uint32_t multiplierMs, constantMs;
  };
  // The write is tried with no write time-out (0, 0) and with a per-byte one: with multiplier 1
  // and constant 1, the 3-byte write gets 3 × 1 + 1 = 4 ms.
  for (const Case& c : {Case{"no write time-out", 0, 0}, Case{"n + 1 ms", 1, 1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(port_.SetWriteTimeouts(c.multiplierMs, c.constantMs));
    std::uint32_t written = 0;
    ASSERT_EQ(port_.WriteText("?V\r", &written, kInfinite), kErrorSuccess);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(pty_.Read(3), "?V\r");
  }
}

TEST_F(SerialPortTest, WriteHeldBackByFlowControlTimesOutAndIsCancelled) {
  struct Case {
    const char* name;
    std::uint32_t multiplierMs, constantMs, callerTimeoutMs;
  };
  // One case relies on the driver's write time-out with an infinite caller time-out, the other on
  // the caller's time-out with no write time-out set; both must end in a time-out.
  const Case cases[] = {
      {"write time-out n + 1 ms", 1, 1, kInfinite},
      {"caller's time-out", 0, 0, kRunsOutMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open());
    // Software flow control lets the master hold the driver's output back with XOFF, and blocking
    // reads let the test wait for the marker byte.
    ASSERT_EQ(port_.SetFlowControl(kFlowSoftware), kErrorSuccess);
    ASSERT_EQ(port_.SetReadMode(kReadBlocking), kErrorSuccess);
    ASSERT_TRUE(port_.SetWriteTimeouts(c.multiplierMs, c.constantMs));

    // XOFF from the other end; the byte after it shows it has been seen.
    pty_.Write(std::string{static_cast<char>(kXoff)} + "x");
    // Reading the "x" that follows shows the XOFF before it has been taken in, so output is now
    // held.
    ASSERT_EQ(ReadAll(port_, 1, kMustHappenMs), "x");
    std::uint32_t written = 99;
    EXPECT_EQ(port_.WriteText("held", &written, c.callerTimeoutMs), kErrorTimeout);
    EXPECT_EQ(port_.LastError(), kErrorTimeout);
    // written is 0 because nothing went out while output was held.
    EXPECT_EQ(written, 0u);

    // XON releases output, and the "y" marks that it has been taken in.
    pty_.Write(std::string{static_cast<char>(kXon)} + "y");
    ASSERT_EQ(ReadAll(port_, 1, kMustHappenMs), "y");
    ASSERT_EQ(port_.WriteText("go", &written, c.callerTimeoutMs), kErrorSuccess);
    // Only the second write arrives: the timed-out one was cancelled.
    EXPECT_EQ(pty_.Read(2), "go");
    // A short read that returns nothing shows the four bytes of the timed-out write were not sent
    // later either.
    EXPECT_EQ(pty_.Read(4, kRunsOutMs), "");
    ASSERT_EQ(port_.ClosePort(), kErrorSuccess);
  }
}

TEST_F(SerialPortTest, PurgeDropsWhatIsQueued) {
  Open();
  // Only the character-arrived event is asked for, so WaitForEvent returns as soon as the bytes
  // are in the driver.
  ASSERT_EQ(port_.SetEventMask(kEvRxChar), kErrorSuccess);
  pty_.Write("stale");
  ASSERT_EQ(port_.WaitForEvent(kMustHappenMs), kErrorSuccess);  // now in the driver's queue
  // TakeEvents returns the events that ended the wait.
  ASSERT_EQ(port_.TakeEvents(), kEvRxChar);

  EXPECT_EQ(port_.PurgeBuffers(), kErrorSuccess);
  std::uint32_t result = 99;
  // The purged bytes are gone: in the mode Open leaves, the read returns success with none of
  // them.
  EXPECT_EQ(ReadAll(port_, 16, kMustHappenMs, &result), "");
  EXPECT_EQ(result, kErrorSuccess);

  pty_.Write("fresh");
  // Blocking mode makes the read wait for all five fresh bytes instead of taking only what has
  // arrived so far.
  ASSERT_EQ(port_.SetReadMode(kReadBlocking), kErrorSuccess);
  EXPECT_EQ(ReadAll(port_, 5, kMustHappenMs), "fresh");
}

// -------------------------------------------------------------- event waits

TEST_F(SerialPortTest, EventCharacterIsReportedOnlyOnceItIsQueued) {
  Open();
  // Setting the character with true also adds the flag event to the mask, as the check below
  // shows.
  ASSERT_EQ(port_.SetEventCharacter('\r', true), kErrorSuccess);
  EXPECT_EQ(port_.QueryEventCharacter(), '\r');
  EXPECT_EQ(port_.QueryEventMask(), kDefaultEventMask | kEvRxFlag);

  pty_.Write("VER");
  // "VER" holds no carriage return, so only the character event is reported.
  ASSERT_EQ(port_.WaitForEvent(kMustHappenMs), kErrorSuccess);
  EXPECT_EQ(port_.TakeEvents(), kEvRxChar);
  pty_.Write(" 7\r");
  ASSERT_EQ(port_.WaitForEvent(kMustHappenMs), kErrorSuccess);
  // Both events come together once the carriage return is queued. Taking events leaves the data
  // alone, so the read gets all six bytes of "VER 7\r".
  EXPECT_EQ(port_.TakeEvents(), kEvRxChar | kEvRxFlag);
  EXPECT_EQ(ReadAll(port_, 128, kInfinite), "VER 7\r");
}

TEST_F(SerialPortTest, OnlyEventsInTheMaskEndAWait) {
  Open();
  // With false the character is set but the mask is left as it is; the mask is then set by hand to
  // flag and error events only, so plain characters cannot end a wait.
  ASSERT_EQ(port_.SetEventCharacter('\r', false), kErrorSuccess);
  ASSERT_EQ(port_.SetEventMask(kEvRxFlag | kEvErr), kErrorSuccess);
  pty_.Write("partial");
  // Data without the event character leaves the wait to run into its time-out.
  EXPECT_EQ(port_.WaitForEvent(kRunsOutMs), kErrorTimeout);
  pty_.Write("\r");
  ASSERT_EQ(port_.WaitForEvent(kMustHappenMs), kErrorSuccess);
  EXPECT_EQ(port_.TakeEvents(), kEvRxFlag);
  EXPECT_EQ(port_.TakeEvents(), 0u);  // taken means cleared
  EXPECT_EQ(ReadAll(port_, 128, kInfinite), "partial\r");

  // Events are taken through the mask in force when they are taken.
  pty_.Write("\r");
  ASSERT_EQ(port_.WaitForEvent(kMustHappenMs), kErrorSuccess);
  ASSERT_EQ(port_.SetEventMask(kEvErr), kErrorSuccess);
  // The flag event is pending, but the new mask leaves it out, so nothing is taken.
  EXPECT_EQ(port_.TakeEvents(), 0u);
}

TEST_F(SerialPortTest, ChangingTheMaskEndsAPendingWaitWithNoEvents) {
  Open();
  // The wait runs on its own thread with an infinite time-out, so only something from outside can
  // end it.
  auto wait = std::async(std::launch::async, [this] { return port_.WaitForEvent(kInfinite); });
  // The wait may not have begun yet; changing the mask again catches it then.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMustHappenMs);
  // Polls every 10 ms, changing the mask each round, until the wait has ended or the must-happen
  // bound has passed.
  while (wait.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < giveUp) {
    ASSERT_EQ(port_.SetEventMask(kEvRxFlag), kErrorSuccess);
  }
  if (wait.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    // Unblock the wait so the test can end, then fail.
    pty_.CloseMaster();
    FAIL() << "changing the mask did not end the pending wait";
  }
  // A wait ended by a mask change counts as success, with no events to take.
  EXPECT_EQ(wait.get(), kErrorSuccess);
  EXPECT_EQ(port_.TakeEvents(), 0u);
}

TEST_F(SerialPortTest, HungUpDeviceFailsEveryTransferAtOnce) {
  Open();
  ASSERT_EQ(port_.SetEventCharacter('\r', true), kErrorSuccess);
  // Closing the master hangs up the slave, as pulling the cable would.
  pty_.CloseMaster();

  struct Transfer {
    const char* name;
    std::function<std::uint32_t(CSerialPort&)> call;
  };
  const Transfer transfers[] = {
      {"WaitForEvent", [](CSerialPort& p) { return p.WaitForEvent(kMustHappenMs); }},
      {"ReadBytes non-blocking",
       [](CSerialPort& p) {
         p.SetReadMode(kReadNonBlocking);
         std::uint32_t result = 0;
         ReadAll(p, 8, kMustHappenMs, &result);
         return result;
       }},
      {"ReadBytes blocking",
       [](CSerialPort& p) {
         p.SetReadMode(kReadBlocking);
         std::uint32_t result = 0;
         ReadAll(p, 8, kMustHappenMs, &result);
         return result;
       }},
      {"WriteText", [](CSerialPort& p) { return p.WriteText("?V\r", nullptr, kMustHappenMs); }},
  };
  for (const Transfer& t : transfers) {
    SCOPED_TRACE(t.name);
    // Each transfer must fail with EIO at once; one that waited instead would end with its
    // time-out code after seconds.
    EXPECT_EQ(t.call(port_), static_cast<std::uint32_t>(EIO));
  }
  // Closing a hung-up port still succeeds.
  EXPECT_EQ(port_.ClosePort(), kErrorSuccess);
}

}  // namespace
