// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated radio at the far end of a real link, served in this process
// on the test loop's virtual clock: the master side of a pseudo-terminal, or a
// datagram socket on the loopback. The program's real SerialLink or UdpLink
// talks to it; its replies wait out their delays (and the delivery faults)
// on the virtual clock, so that minutes of time-outs pass in moments.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "base/unique_fd.h"
#include "links/link.h"
#include "reply_queue.h"
#include "simulated_radio.h"
#include "support/pty_pair.h"
#include "support/test_loop.h"

class InProcessRadio {
 public:
  enum class Wire { Pty, Udp };

  InProcessRadio(TestLoop& loop, Wire wire, const RadioConfig& config = {}, DeliveryFaults delivery = {},
                 std::uint16_t passcode = 0);
  ~InProcessRadio();
  InProcessRadio(const InProcessRadio&) = delete;
  InProcessRadio& operator=(const InProcessRadio&) = delete;

  bool IsReady() const { return ready_; }
  // What the program's link must be told to reach the radio.
  LinkSettings Link() const;
  // Datagrams from another machine, every 5 ms of the clock, each a version
  // reply and an echo: the program must hear only its radio.
  void StartStranger();
  // The line went dead (the hang-up fault): a pulled cable, a closed socket.
  bool HasHungUp() const { return hungUp_; }

  SimulatedRadio radio;

 private:
  void OnInput();
  void OnStreamInput();
  void OnDatagrams();
  void AfterInput();
  void Schedule(RadioReply reply, const sockaddr_in& to = {});
  void Arm();
  void Deliver();
  void Write(const ScheduledReply& reply);
  void FlushPending();
  void SendStrangerDatagrams();
  void HangUp();
  SimClock::time_point Now() const;
  // Runs action at dueMs on the clock unless this radio is gone by then.
  void At(std::int64_t dueMs, std::function<void()> action);

  TestLoop& loop_;
  Wire wire_;
  std::uint16_t passcode_;
  ReplyQueue queue_;
  std::unique_ptr<PtyPair> pty_;
  UniqueFd heldSlave_;  // so that the master side never reads a hang-up between operations
  UniqueFd socket_;
  int port_ = 0;
  std::unique_ptr<Watch> watch_;
  std::int64_t lastInputMs_ = 0;
  std::set<std::int64_t> armed_;  // when deliveries are due on the clock
  std::string pendingOutput_;     // what the pseudo-terminal could not take yet
  bool hungUp_ = false;
  bool ready_ = false;
  UniqueFd stranger_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
