// SPDX-License-Identifier: GPL-3.0-or-later
// The UDP link on the loopback: the real datagram socket bound to 127.0.0.1,
// the radio a plain socket on 127.0.0.2 with the same port, strangers on other
// loopback addresses. Opening and reusing the link, a port held elsewhere,
// what is handed on, receive errors and the close at the end; and the local
// address taken when none is given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "engine/flash_session.h"
#include "engine/link_texts.h"
#include "links/udp/udp_link.h"
#include "support/fake_link.h"
#include "support/loopback_udp.h"
#include "support/session_rig.h"
#include "support/temp_files.h"
#include "support/test_loop.h"
#include "support/text_count.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kStrangerAddress = "127.0.0.3";
constexpr const char* kMovedRadioAddress = "127.0.0.4";
constexpr int kPasscode = 0x1234;
// A guard against a hang, not a measure of speed.
constexpr int kGuardMs = 5000;

// What the link reports, with the byte after each reply.
struct RecordingLinkObserver : LinkObserver {
  void OnReply(std::span<const std::uint8_t> bytes) override {
    replies.emplace_back(bytes.begin(), bytes.end());
    after.push_back(bytes.data()[bytes.size()]);
  }
  void OnLinkError(std::error_code why) override { errors.push_back(why); }
  void OnLinkTrace(std::string_view label, std::string_view text) override {
    traces.push_back(std::string(label) + "|" + std::string(text));
  }
  std::vector<std::string> replies;
  std::vector<int> after;
  std::vector<std::error_code> errors;
  std::vector<std::string> traces;
};

class UdpLinkTest : public ::testing::Test {
 protected:
  UdpLinkTest() {
    // The kernel picks the radio's port; the program's side needs the same
    // port free on its own addresses.
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
      radio = std::make_unique<PlainSocket>(kRadioAddress, 0);
      if (PortFree(kProgramAddress, radio->Port()) && PortFree(kMovedRadioAddress, radio->Port())) port = radio->Port();
    }
    settings = LoopbackUdp(port, kPasscode);
    link.SetObserver(&seen);
  }

  void SetUp() override { ASSERT_NE(port, 0) << "no port free on the loopback addresses"; }

  // The datagram the radio receives next, which must come from the program's
  // bound port.
  std::string RadioReceives() {
    std::string sender;
    const std::optional<Bytes> d = radio->Receive(kGuardMs, &sender);
    if (!d) return "nothing";
    EXPECT_EQ(sender, std::string(kProgramAddress) + ":" + std::to_string(port));
    return std::string(d->begin(), d->end());
  }
  bool RadioReceivedNothing() const { return !radio->Receive(0).has_value(); }
  static std::string Datagram(std::string_view command) { return std::string("\x12\x34") + std::string(command); }
  void Send(std::string_view command) {
    link.Send(std::span(reinterpret_cast<const std::uint8_t*>(command.data()), command.size()));
  }
  // Waits until the link has handed on a reply with this text.
  bool Heard(const std::string& text) {
    return loop.WaitUntil(
        [&] { return std::find(seen.replies.begin(), seen.replies.end(), text) != seen.replies.end(); },
        std::chrono::milliseconds(kGuardMs));
  }

  TestLoop loop;
  UdpLink link{loop};
  RecordingLinkObserver seen;
  LinkSettings settings;
  std::unique_ptr<PlainSocket> radio;
  int port = 0;
};

// The passcode's low 16 bits lead every datagram, high byte first.
TEST_F(UdpLinkTest, DatagramCarriesTheLow16BitsOfThePasscode) {
  for (std::int32_t passcode : {0, 0x0102, 0x12345}) {
    SCOPED_TRACE(passcode);
    settings.passcode = passcode;
    ASSERT_FALSE(link.Open(settings));
    Send("?V\r");
    const auto low = static_cast<std::uint16_t>(passcode & 0xFFFF);
    const std::string prefix{static_cast<char>(low >> 8), static_cast<char>(low & 0xFF)};
    EXPECT_EQ(RadioReceives(), prefix + "?V\r");
  }
}

// The same settings keep the socket (what waits in it is still heard); the
// end of an operation closes it, and the next start makes a new one.
TEST_F(UdpLinkTest, SameSettingsKeepTheSocketUntilTheEndOfAnOperation) {
  ASSERT_FALSE(link.Open(settings));
  Send("?V\r");
  ASSERT_EQ(RadioReceives(), Datagram("?V\r"));
  radio->SendTo(kProgramAddress, port, ToBytes("kept\r"));
  ASSERT_FALSE(link.Open(settings));  // no end in between
  EXPECT_TRUE(Heard("kept\r"));

  radio->SendTo(kProgramAddress, port, ToBytes("lost\r"));
  std::this_thread::sleep_for(20ms);
  link.EndOperation();
  EXPECT_TRUE(PortFree(kProgramAddress, port));
  ASSERT_FALSE(link.Open(settings));
  Send("?V\r");
  EXPECT_EQ(RadioReceives(), Datagram("?V\r"));
  radio->SendTo(kProgramAddress, port, ToBytes("new\r"));
  EXPECT_TRUE(Heard("new\r"));
  EXPECT_EQ(std::count(seen.replies.begin(), seen.replies.end(), "lost\r"), 0);
  EXPECT_TRUE(seen.errors.empty());
}

// The message is the program's own; the log says what to do about it.
TEST_F(UdpLinkTest, PortHeldElsewhereFailsTheOpenAndTheNextOpenTriesAgain) {
  const struct {
    const char* what;
    std::string bindAddress;
  } cases[] = {{"bound where asked", kProgramAddress}, {"bound where the loopback radio leaves room", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.bindAddress = c.bindAddress;
    auto holder = std::make_unique<PlainSocket>(kProgramAddress, port);
    ASSERT_TRUE(holder->IsBound());
    const LinkOpenError error = link.Open(settings);
    EXPECT_EQ(error.step, LinkOpenError::Step::CreateSocket);
    EXPECT_EQ(error.reason, std::errc::address_in_use);
    const OpenFailureWords words = DescribeOpenFailure(settings, error);
    EXPECT_EQ(words.messages, std::vector<std::string>{Format("Socket Create returned error code %d (%s)", EADDRINUSE,
                                                              std::strerror(EADDRINUSE))});
    EXPECT_EQ(words.log, Format(" Another program holds UDP port %d on this machine: close it, or give the radio and "
                                "this program another port; or, with the radio on this machine, use --bind with "
                                "another local address.\r\n The UDP socket cannot be created: %s\r\n",
                                port, std::strerror(EADDRINUSE)));
    Send("?V\r");
    EXPECT_TRUE(RadioReceivedNothing());

    holder.reset();  // the user frees the port
    EXPECT_FALSE(link.Open(settings));
    Send("?V\r");
    EXPECT_EQ(RadioReceives(), Datagram("?V\r"));
    link.EndOperation();
  }
}

// An address of another machine cannot be bound (192.0.2.1 is kept for
// documentation, on no machine): the number, then what it means.
TEST_F(UdpLinkTest, BindAddressOfAnotherMachineSaysWhatToDo) {
  settings.bindAddress = "192.0.2.1";
  const LinkOpenError error = link.Open(settings);
  EXPECT_EQ(error.step, LinkOpenError::Step::CreateSocket);
  EXPECT_FALSE(link.IsOpen());
  const std::vector<std::string> messages = DescribeOpenFailure(settings, error).messages;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            Format("Socket Create returned error code %d (%s)", EADDRNOTAVAIL, std::strerror(EADDRNOTAVAIL)));
  EXPECT_EQ(messages[1], Format("Error %d means that 192.0.2.1 is not an address of this machine: --bind takes "
                                "one of its own addresses (ip -4 addr lists them), or leave --bind out to let "
                                "the program choose.",
                                EADDRNOTAVAIL));
  Send("?V\r");
  EXPECT_TRUE(RadioReceivedNothing());
}

// The radio answers to its own port, which it holds on its own address: on
// one machine, without a bind address, this program takes the same port on
// another loopback address, and the two talk.
TEST_F(UdpLinkTest, RadioOnTheLoopbackLeavesThisProgramAnotherLoopbackAddress) {
  radio.reset();  // each case places its own
  const struct {
    const char* radioName;
    const char* radioAddress;
    const char* programAddress;
  } cases[] = {
      {kRadioAddress, kRadioAddress, kProgramAddress},
      {kProgramAddress, kProgramAddress, kRadioAddress},
      {"localhost", kProgramAddress, kRadioAddress},
  };
  settings.bindAddress.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radioName);
    seen.replies.clear();
    PlainSocket here(c.radioAddress, port);
    ASSERT_TRUE(here.IsBound());
    settings.ipAddress = c.radioName;
    ASSERT_FALSE(link.Open(settings));
    Send("?V\r");
    std::string sender;
    EXPECT_EQ(here.Receive(kGuardMs, &sender), ToBytes(Datagram("?V\r")));
    EXPECT_EQ(sender, std::string(c.programAddress) + ":" + std::to_string(port));
    here.SendTo(c.programAddress, port, ToBytes("VER 1234 720\r"));
    EXPECT_TRUE(Heard("VER 1234 720\r"));
    link.EndOperation();
  }
  EXPECT_TRUE(seen.errors.empty());
}

// Each datagram of the radio is handed on once, whole, with a zero byte after
// it; an empty one is no reply; strangers are not heard.
// Every carriage return ends a reply, and the end of a datagram ends its
// last one: two replies in one datagram are two, in order; line feeds, zero
// bytes and blanks where a reply would begin are not part of it.
TEST_F(UdpLinkTest, HandsOnEachReplyOfADatagram) {
  ASSERT_FALSE(link.Open(settings));
  PlainSocket stranger(kStrangerAddress, port);
  PlainSocket otherPort(kRadioAddress, 0);
  Bytes full(kMaxDatagramSize);
  for (std::size_t i = 0; i < full.size(); ++i) {
    full[i] = static_cast<std::uint8_t>(i * 7 + 1);
    if (full[i] == '\r') full[i] = 'x';
  }
  Bytes oversize = full;
  oversize.push_back(0xAA);
  const struct {
    const char* what;
    const PlainSocket* from;
    Bytes sent;
    std::vector<Bytes> handedOn;
  } cases[] = {
      {"empty", radio.get(), {}, {}},
      {"a stranger with the radio's port", &stranger, ToBytes("VER 1234 740\r"), {}},
      {"the radio's address with another port", &otherPort, ToBytes("VER 1234 740\r"), {}},
      {"bytes in front of the text",
       radio.get(),
       {0x12, 0x34, 'R', 'E', 'A', 'D', 'Y', '\r'},
       {Bytes{0x12, 0x34, 'R', 'E', 'A', 'D', 'Y', '\r'}}},
      {"zero bytes inside, no carriage return", radio.get(), {0x00, 0xFF, 0x00, 'Z'}, {Bytes{0xFF, 0x00, 'Z'}}},
      {"two replies in one datagram",
       radio.get(),
       ToBytes(":45\rVER 1234 720\r"),
       {ToBytes(":45\r"), ToBytes("VER 1234 720\r")}},
      {"a line feed after the carriage return", radio.get(), ToBytes("READY\r\n"), {ToBytes("READY\r")}},
      {"a line feed alone", radio.get(), ToBytes("\n"), {}},
      {"largest", radio.get(), full, {full}},
      {"larger than the buffer", radio.get(), oversize, {full}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.replies.clear();
    seen.after.clear();
    c.from->SendTo(kProgramAddress, port, c.sent);
    radio->SendTo(kProgramAddress, port, ToBytes("END\r"));  // marks the end of this case
    ASSERT_TRUE(Heard("END\r"));
    std::vector<std::string> expected;
    for (const Bytes& reply : c.handedOn) expected.emplace_back(reply.begin(), reply.end());
    expected.emplace_back("END\r");
    EXPECT_EQ(seen.replies, expected);
    EXPECT_EQ(seen.after, std::vector<int>(expected.size(), 0));
  }
  EXPECT_TRUE(seen.errors.empty());
}

// Only the peer of the latest connect is heard: not a datagram that waited
// for the reconnect from the radio's old address.
TEST_F(UdpLinkTest, HearsOnlyThePeerOfItsLatestConnect) {
  PlainSocket moved(kMovedRadioAddress, port);
  ASSERT_TRUE(moved.IsBound());
  ASSERT_FALSE(link.Open(settings));
  radio->SendTo(kProgramAddress, port, ToBytes("radio\r"));
  ASSERT_TRUE(Heard("radio\r"));

  radio->SendTo(kProgramAddress, port, ToBytes("radio, waiting at the reconnect\r"));
  std::this_thread::sleep_for(20ms);
  settings.ipAddress = kMovedRadioAddress;
  ASSERT_FALSE(link.Open(settings));
  moved.SendTo(kProgramAddress, port, ToBytes("moved radio\r"));
  ASSERT_TRUE(Heard("moved radio\r"));
  loop.RunPending();
  EXPECT_EQ(seen.replies, (std::vector<std::string>{"radio\r", "moved radio\r"}));
}

// An address that is not in dotted form is looked up as a host name.
TEST_F(UdpLinkTest, ConnectsToAHostName) {
  PlainSocket named(kProgramAddress, port);  // where "localhost" leads
  ASSERT_TRUE(named.IsBound());
  settings.ipAddress = "localhost";
  settings.bindAddress = kMovedRadioAddress;
  ASSERT_FALSE(link.Open(settings));
  Send("?V\r");
  EXPECT_EQ(named.Receive(kGuardMs), ToBytes(Datagram("?V\r")));
  named.SendTo(kMovedRadioAddress, port, ToBytes("VER 1234 720\r"));
  EXPECT_TRUE(Heard("VER 1234 720\r"));
}

// A name that cannot be found fails the open: no radio can answer. The log
// and a message say which name it was; the socket of an earlier open goes.
TEST_F(UdpLinkTest, NameThatCannotBeFoundFailsTheOpen) {
  constexpr const char* kNoSuchName = "no-such-radio.invalid";
  const struct {
    const char* what;
    std::string ipAddress;
    std::string bindAddress;
  } cases[] = {
      {"the radio's", kNoSuchName, kProgramAddress},
      // A radio named anew, or the open would only repeat the one before.
      {"the local one", "localhost", kNoSuchName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(link.Open(settings));  // an open socket, not ended
    settings.ipAddress = c.ipAddress;
    settings.bindAddress = c.bindAddress;
    const LinkOpenError error = link.Open(settings);
    EXPECT_TRUE(error);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(PortFree(kProgramAddress, port));
    const std::string reason = std::string("Unable to find ") + kNoSuchName + " on the network: ";
    const OpenFailureWords words = DescribeOpenFailure(settings, error);
    ASSERT_EQ(words.messages.size(), 1u);
    EXPECT_EQ(words.messages[0].substr(0, reason.size()), reason);
    EXPECT_EQ(words.log, " " + words.messages[0] + "\r\n");
    Send("?V\r");
    EXPECT_TRUE(RadioReceivedNothing());
    settings = LoopbackUdp(port, kPasscode);
  }
}

// A radio switched off answers with an ICMP "port unreachable": silence, which
// the response timer reports, not a socket error.
TEST_F(UdpLinkTest, RefusedDatagramsAreSilenceInTheTrafficLogNotAMessage) {
  TempDir dir;
  FakeLink serial(LinkKind::Serial);
  RecordingObserver session;
  FlashSession flash(loop, serial, link, session, dir / "comms.txt");
  FlashRequest request;
  request.link = settings;
  request.filePath = dir.Write("720-x.ruf", ":03001000010203E7\r\n:00000001FF\r\n");
  ASSERT_TRUE(flash.Start(request));
  ASSERT_EQ(RadioReceives(), Datagram("?V\r"));
  radio->SendTo(kProgramAddress, port, ToBytes("VER 1234 720\r"));
  ASSERT_TRUE(loop.WaitUntil([&] { return session.panes[1] == "Merrow 720"; }));
  ASSERT_EQ(RadioReceives(), Datagram("ZZ\r"));
  radio->SendTo(kProgramAddress, port, ToBytes("READY\r"));
  ASSERT_TRUE(loop.WaitUntil([&] { return session.done > 0; }));
  ASSERT_EQ(RadioReceives().substr(0, 3), Datagram("B"));
  radio.reset();  // switched off: nothing listens at its address any more

  ASSERT_TRUE(loop.RunUntil([&] { return !session.results.empty(); }));
  ASSERT_EQ(session.results.size(), 1u);
  EXPECT_EQ(Describe(session.results[0]), "comm failure");
  EXPECT_TRUE(session.messages.empty());
  // Each of the three resends (one every ten seconds, once the answer to
  // the sending before can no longer come) was refused, and each refusal is
  // on record.
  const std::string trace = ReadFileBytes(dir / "comms.txt");
  EXPECT_EQ(CountOf(trace, "[[Socket Receive "), 3) << trace;
  EXPECT_EQ(CountOf(trace, std::strerror(ECONNREFUSED)), 3) << trace;
}

// At the end of an operation the log says so, the traffic log closes first,
// and the socket goes: the port is free and the radio is heard no more.
TEST_F(UdpLinkTest, TheEndOfAnOperationTakesTheLinkDown) {
  TempDir dir;
  FakeLink serial(LinkKind::Serial);
  RecordingObserver session;
  FlashSession flash(loop, serial, link, session, dir / "comms.txt");
  FlashRequest request;
  request.link = settings;
  request.mode = Mode::Test;
  request.filePath = dir.Write("720-x.ruf", ":03001000010203E7\r\n:00000001FF\r\n");
  ASSERT_TRUE(flash.Start(request));
  ASSERT_EQ(RadioReceives(), Datagram("?V\r"));
  radio->SendTo(kProgramAddress, port, ToBytes("VER 1234 720\r"));
  ASSERT_TRUE(loop.WaitUntil([&] { return session.done > 0; }));
  ASSERT_EQ(RadioReceives().substr(0, 3), Datagram("\x99"));
  radio->SendTo(kProgramAddress, port, ToBytes(":E7\r"));
  ASSERT_TRUE(loop.WaitUntil([&] { return !session.results.empty(); }));
  const std::string tail = " Close Communications Port\r\n Close File\r\n";
  EXPECT_EQ(session.log.substr(session.log.size() - tail.size()), tail);
  EXPECT_EQ(ReadFileBytes(dir / "comms.txt").find("Close"), std::string::npos);  // the log view only
  EXPECT_TRUE(PortFree(kProgramAddress, port));
  EXPECT_FALSE(link.IsOpen());
}

}  // namespace
