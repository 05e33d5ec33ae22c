// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event loop, the two links and the session that a front end drives:
// the window and the command line assemble them the same way, here.

#include <memory>
#include <string>

#include "engine/flash_session.h"
#include "links/serial/serial_link.h"
#include "links/udp/udp_link.h"
#include "platform/qt/qt_event_loop.h"

class FlashStation {
 public:
  // The session reports to events; its traffic log goes to trafficLogPath.
  explicit FlashStation(SessionEvents& events, std::string trafficLogPath = "comms.txt")
      : ownLoop_(std::make_unique<QtEventLoop>()),
        loop_(*ownLoop_),
        serial_(loop_),
        udp_(loop_),
        session_(loop_, serial_, udp_, events, std::move(trafficLogPath)) {}
  // One of several stations on one loop, one radio each: the loop outlives
  // the station.
  FlashStation(EventLoop& sharedLoop, SessionEvents& events, std::string trafficLogPath)
      : loop_(sharedLoop),
        serial_(loop_),
        udp_(loop_),
        session_(loop_, serial_, udp_, events, std::move(trafficLogPath)) {}

  FlashSession& Session() { return session_; }
  const FlashSession& Session() const { return session_; }
  EventLoop& Loop() { return loop_; }

 private:
  std::unique_ptr<QtEventLoop> ownLoop_;  // none when the loop is shared
  EventLoop& loop_;
  SerialLink serial_;
  UdpLink udp_;
  FlashSession session_;  // last: it leaves the links before they close
};
