// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_serve.h"

#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "datagram_passcode.h"
#include "pty_endpoint.h"
#include "reply_queue.h"
#include "udp_endpoint.h"

namespace {

constexpr auto kStalledInput = std::chrono::milliseconds(kStalledInputMs);
constexpr std::size_t kReadChunk = 4096;

void ReportFailure(const char* what) { std::fprintf(stderr, "radio-sim: %s: %s\n", what, std::strerror(errno)); }

void AnnounceReady(const std::string& text) {
  std::printf("radio-sim ready: %s\n", text.c_str());
  std::fflush(stdout);
}

using Wakeup = std::optional<SimClock::duration>;

// The earlier of two wake-ups; nullopt is never.
Wakeup Earlier(Wakeup a, Wakeup b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// A paced line must answer at the time its bytes would arrive: a wake-up
// rounded up to the next millisecond, or left to the kernel's default timer
// slack of 50 microseconds, would slow every reply of a long run.
void WakeOnTime() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

// Waking an idle processor from a timer takes tens of microseconds more, a
// percent of a record's time on a 57600-baud line: the last stretch before
// a reply is due is waited for awake, polling without sleeping. (Staying
// awake after a reply as well, for the next command, was slower: on two
// cores it takes a processor from the program being measured.)
constexpr auto kAwakeBeforeDue = std::chrono::microseconds(300);

Wakeup SleepUntilDue(Wakeup untilDue) {
  if (!untilDue) return untilDue;
  return *untilDue > kAwakeBeforeDue ? *untilDue - kAwakeBeforeDue : SimClock::duration::zero();
}

// Waits on the stop signal and the link for at most timeout (nullopt: no
// limit). Returns the link's events, or -1 when poll fails. A signal sets
// stop, and what the link already holds is still handled: the last command
// before the signal belongs in the log.
int Wait(SignalPipe& signals, int linkFd, Wakeup timeout, int& status, bool& stop) {
  std::array<pollfd, 2> fds{{{signals.Fd(), POLLIN, 0}, {linkFd, POLLIN, 0}}};
  timespec limit{};
  if (timeout) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count();
    limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  if (::ppoll(fds.data(), fds.size(), timeout ? &limit : nullptr, nullptr) < 0) {
    if (errno == EINTR) return 0;
    ReportFailure("poll");
    status = 1;
    return -1;
  }
  if (fds[0].revents & POLLIN) {
    signals.Take();
    stop = true;
  }
  return fds[1].revents;
}

}  // namespace

ServeResult ServePty(const SimOptions& options, SimulatedRadio& radio, SignalPipe& signals, CommandLogFile& log) {
  PtyEndpoint pty;
  std::string error;
  if (!pty.Open(options.ptyLink, error)) {
    std::fprintf(stderr, "radio-sim: %s\n", error.c_str());
    return {1, false};
  }
  AnnounceReady("pty " + options.ptyLink + " -> " + pty.SlavePath());

  WakeOnTime();
  ReplyQueue queue(options.baud, ReplyLink::Serial, options.delivery, options.radio.seed);
  // The client's bytes cross the line at its pace too: a command is whole
  // only once its last byte has arrived.
  LinePace inbound(options.baud);
  std::array<std::uint8_t, kReadChunk> buffer{};
  SimClock::time_point lastInput = SimClock::now();
  bool stallHandled = true;  // the pending input has been given its stall flush
  bool lossReported = false;
  bool stop = false;
  int status = 0;
  for (;;) {
    SimClock::time_point now = SimClock::now();
    Wakeup timeout = queue.TimeUntilDue(now);
    if (options.baud != 0) timeout = SleepUntilDue(timeout);
    if (!stallHandled && radio.HasPendingInput())
      timeout = Earlier(timeout, std::max(lastInput + kStalledInput - now, SimClock::duration::zero()));
    const int events = Wait(signals, pty.Fd(), timeout, status, stop);
    if (events < 0) break;
    now = SimClock::now();
    if (events & POLLIN) {
      const long n = pty.Read(buffer);
      if (n < 0) {
        ReportFailure(("cannot read " + pty.SlavePath()).c_str());
        return {1, true};
      }
      if (n > 0) {
        lastInput = now;
        stallHandled = false;
        // The commands of one read are taken as whole with its last byte.
        const SimClock::time_point arrived = inbound.Carry(static_cast<std::size_t>(n), now);
        for (RadioReply& reply : radio.ReceiveStream({buffer.data(), static_cast<std::size_t>(n)})) {
          queue.Schedule(std::move(reply), arrived);
        }
      }
    } else if (events & (POLLHUP | POLLERR)) {
      // The slave is held open here, so this is not a client going away.
      std::fprintf(stderr, "radio-sim: the pseudo-terminal %s failed\n", pty.SlavePath().c_str());
      return {1, true};
    }
    if (!stallHandled && now - lastInput >= kStalledInput) {
      stallHandled = true;
      for (RadioReply& reply : radio.FlushStalledInput()) queue.Schedule(std::move(reply), now);
    }
    log.Write(radio.TakeCommandLog());
    if (radio.HasHungUp()) {
      std::fprintf(stderr, "radio-sim: the line goes dead after %llu commands\n",
                   static_cast<unsigned long long>(radio.Counters().commands));
      break;  // the pseudo-terminal closes with the endpoint: the program sees a hang-up
    }
    for (const ScheduledReply& reply : queue.TakeDue(now)) {
      if (!pty.Write(reply.bytes) && !lossReported) {
        std::fprintf(stderr, "radio-sim: replies are being lost: nobody reads %s\n", pty.SlavePath().c_str());
        lossReported = true;
      }
    }
    if (stop) break;
  }
  return {status, true};
}

ServeResult ServeUdp(const SimOptions& options, SimulatedRadio& radio, SignalPipe& signals, CommandLogFile& log) {
  UdpEndpoint udp;
  std::string error;
  if (!udp.Open(options.udpEndpoint, error)) {
    std::fprintf(stderr, "radio-sim: %s\n", error.c_str());
    return {1, false};
  }
  AnnounceReady("udp " + udp.BoundAddress());

  ReplyQueue queue(0, ReplyLink::Datagrams, options.delivery, options.radio.seed);
  bool stop = false;
  int status = 0;
  for (;;) {
    const int events = Wait(signals, udp.Fd(), queue.TimeUntilDue(SimClock::now()), status, stop);
    if (events < 0) break;
    const SimClock::time_point now = SimClock::now();
    if (events & POLLIN) {
      while (auto datagram = udp.Receive()) {
        const auto command = OpenDatagram(datagram->bytes, options.passcode);
        if (!command) continue;  // another radio's passcode
        if (auto reply = radio.ReceiveDatagram(*command)) queue.Schedule(std::move(*reply), now, datagram->sender);
      }
    }
    log.Write(radio.TakeCommandLog());
    if (radio.HasHungUp()) {
      std::fprintf(stderr, "radio-sim: the line goes dead after %llu commands\n",
                   static_cast<unsigned long long>(radio.Counters().commands));
      break;
    }
    for (const ScheduledReply& reply : queue.TakeDue(now)) {
      if (!udp.Send(reply.bytes, reply.to)) ReportFailure("cannot send a reply");
    }
    if (stop) break;
  }
  return {status, true};
}
