// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/in_process_radio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "datagram_passcode.h"
#include "support/loopback_udp.h"

namespace {

// Bytes taken from the pseudo-terminal per readable event; a longer burst is read in several
// turns.
constexpr std::size_t kReadChunk = 4096;
// How many kernel-picked ports the UDP radio tries before it gives up and stays not ready.
constexpr int kPortAttempts = 50;
// The stranger sends from a third loopback address, on the radio's port, so only its address tells
// it apart from the radio.
constexpr std::int64_t kStrangerEveryMs = 5;
constexpr const char* kStrangerAddress = "127.0.0.3";

// A non-blocking datagram socket bound to ip:port (port 0: the kernel's
// choice); empty when it cannot be bound.
UniqueFd BoundSocket(const char* ip, int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_in local = LoopbackAddress(ip, port);
  // A failed socket() leaves fd empty and it is returned as such; a failed bind drops the socket
  // too.
  if (fd && ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return UniqueFd();
  return fd;
}

// Returns 0 when getsockname fails, which the constructor treats like no port at all.
int BoundPort(int fd) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
  return ntohs(bound.sin_port);
}

}  // namespace

// ready_ is set only at the end, so any early return (no pseudo-terminal, no free port) leaves
// IsReady false; the queue's link kind follows the wire and its faults draw from config.seed.
InProcessRadio::InProcessRadio(TestLoop& loop, Wire wire, const RadioConfig& config, DeliveryFaults delivery,
                               std::uint16_t passcode)
    : radio(config),
      loop_(loop),
      wire_(wire),
      passcode_(passcode),
      queue_(0, wire == Wire::Pty ? ReplyLink::Serial : ReplyLink::Datagrams, delivery, config.seed) {
  // The radio reads the same virtual clock the replies are scheduled on, so its own timing and the
  // delivery delays agree.
  radio.SetClock([&loop] { return loop.NowMs(); });
  if (wire == Wire::Pty) {
    pty_ = std::make_unique<PtyPair>();
    if (!pty_->IsOpen()) return;
    heldSlave_ = UniqueFd(::open(pty_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The master is made non-blocking so that OnStreamInput and FlushPending never stall the test
    // loop.
    if (!heldSlave_ || ::fcntl(pty_->Master(), F_SETFL, ::fcntl(pty_->Master(), F_GETFL) | O_NONBLOCK) != 0) return;
    watch_ = loop_.WatchReadable(pty_->Master(), [this] { OnInput(); });
  } else {
    // The radio's port must be free on the program's address too: the
    // program binds the port it sends to.
    for (int attempt = 0; attempt < kPortAttempts && !socket_; ++attempt) {
      socket_ = BoundSocket(kRadioAddress, 0);
      port_ = socket_ ? BoundPort(socket_.Get()) : 0;
      if (port_ == 0 || !PortFree(kProgramAddress, port_)) socket_ = UniqueFd();
    }
    if (!socket_) return;
    watch_ = loop_.WatchReadable(socket_.Get(), [this] { OnInput(); });
  }
  ready_ = true;
}

// Every action queued through At holds alive_, so actions still on the loop after destruction run
// nothing.
InProcessRadio::~InProcessRadio() { *alive_ = false; }

LinkSettings InProcessRadio::Link() const {
  if (wire_ == Wire::Udp) return LoopbackUdp(port_, passcode_);
  LinkSettings settings;
  settings.kind = LinkKind::Serial;
  settings.serialPort = pty_ ? pty_->SlavePath() : std::string();
  return settings;
}

SimClock::time_point InProcessRadio::Now() const {
  return SimClock::time_point(std::chrono::milliseconds(loop_.NowMs()));
}

void InProcessRadio::At(std::int64_t dueMs, std::function<void()> action) {
  // The action captures the shared flag, not this alone, so the check works after this object is
  // gone.
  loop_.At(dueMs, [alive = alive_, action = std::move(action)] {
    if (*alive) action();
  });
}

void InProcessRadio::OnInput() {
  if (wire_ == Wire::Pty)
    OnStreamInput();
  else
    OnDatagrams();
  // Either kind of input can make the radio hang up; otherwise delivery is armed for whatever
  // replies it just queued.
  AfterInput();
}

void InProcessRadio::OnStreamInput() {
  std::array<std::uint8_t, kReadChunk> buffer{};
  const ssize_t n = ::read(pty_->Master(), buffer.data(), buffer.size());
  // An error or end of input changes nothing, and lastInputMs_ moves only on real bytes.
  if (n <= 0) return;
  lastInputMs_ = loop_.NowMs();
  for (RadioReply& reply : radio.ReceiveStream({buffer.data(), static_cast<std::size_t>(n)}))
    Schedule(std::move(reply));
  if (radio.HasPendingInput()) {
    // Input that stops in the middle of a command is flushed as a text line.
    const std::int64_t stamp = lastInputMs_;
    // The stamp ties the flush to this input: bytes at 100 ms with none after flush at 100 +
    // kStalledInputMs, but any later input changes lastInputMs_ and this flush is skipped in
    // favour of the later one.
    At(stamp + kStalledInputMs, [this, stamp] {
      if (hungUp_ || lastInputMs_ != stamp || !radio.HasPendingInput()) return;
      for (RadioReply& reply : radio.FlushStalledInput()) Schedule(std::move(reply));
      Arm();
    });
  }
}

void InProcessRadio::OnDatagrams() {
  // 65536 bytes hold any UDP datagram whole, so none is cut short.
  std::vector<std::uint8_t> datagram(65536);
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        ::recvfrom(socket_.Get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    // The socket is non-blocking: once every waiting datagram has been read, recvfrom fails and
    // the drain ends.
    if (n < 0) return;
    const auto command = OpenDatagram({datagram.data(), static_cast<std::size_t>(n)}, passcode_);
    if (!command) continue;  // another radio's passcode
    // Each reply goes back to the address and port its command came from.
    if (auto reply = radio.ReceiveDatagram(*command)) Schedule(std::move(*reply), from);
  }
}

void InProcessRadio::AfterInput() {
  if (radio.HasHungUp()) {
    HangUp();
    return;
  }
  Arm();
}

// The default zero address is used only by the UDP wire; stream replies ignore it.
void InProcessRadio::Schedule(RadioReply reply, const sockaddr_in& to) { queue_.Schedule(std::move(reply), Now(), to); }

void InProcessRadio::Arm() {
  const std::optional<SimClock::duration> wait = queue_.TimeUntilDue(Now());
  if (!wait || hungUp_) return;
  // The wait is rounded up to whole milliseconds so nothing is delivered early: 2.3 ms becomes 3
  // ms.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
  const std::int64_t due = loop_.NowMs() + ms;
  // One loop action per due time: repeated Arm calls for the same moment add nothing.
  if (!armed_.insert(due).second) return;
  At(due, [this, due] {
    // The time is erased before Deliver so that Deliver's own Arm can arm that moment again.
    armed_.erase(due);
    Deliver();
  });
}

void InProcessRadio::Deliver() {
  if (hungUp_) return;
  // Only replies due by now are written; Arm then schedules the next one still queued.
  for (const ScheduledReply& reply : queue_.TakeDue(Now())) Write(reply);
  Arm();
}

void InProcessRadio::Write(const ScheduledReply& reply) {
  // Each reply is one datagram, written at once; the send's result is not examined.
  if (wire_ == Wire::Udp) {
    ::sendto(socket_.Get(), reply.bytes.data(), reply.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&reply.to),
             sizeof reply.to);
    return;
  }
  // Stream bytes queue behind any the pseudo-terminal has not taken yet, so their order is kept.
  pendingOutput_.append(reply.bytes.begin(), reply.bytes.end());
  FlushPending();
}

void InProcessRadio::FlushPending() {
  if (hungUp_ || pendingOutput_.empty()) return;
  const ssize_t n = ::write(pty_->Master(), pendingOutput_.data(), pendingOutput_.size());
  // A partial write removes only the bytes that were taken.
  if (n > 0) pendingOutput_.erase(0, static_cast<std::size_t>(n));
  // A full pseudo-terminal takes the rest once the program has read: the
  // loop runs an action at the same moment only when nothing else is pending.
  if (!pendingOutput_.empty()) At(loop_.NowMs(), [this] { FlushPending(); });
}

void InProcessRadio::StartStranger() {
  // Bound to the radio's port at the stranger address, so its datagrams reach the program from
  // radio's port but a foreign address.
  stranger_ = BoundSocket(kStrangerAddress, port_);
  SendStrangerDatagrams();
}

void InProcessRadio::SendStrangerDatagrams() {
  const sockaddr_in program = LoopbackAddress(kProgramAddress, port_);
  for (std::string_view text : {std::string_view("VER 9999 740\r"), std::string_view(":00\r")})
    ::sendto(stranger_.Get(), text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&program), sizeof program);
  // Reschedules itself every 5 ms on the clock for as long as this radio exists.
  At(loop_.NowMs() + kStrangerEveryMs, [this] { SendStrangerDatagrams(); });
}

void InProcessRadio::HangUp() {
  // After this, Arm, Deliver, FlushPending and a pending stalled-input flush all do nothing;
  // queued replies and unsent bytes are dropped, and closing both pseudo-terminal ends and the
  // socket ends the line for the program.
  hungUp_ = true;
  watch_.reset();
  queue_.Clear();
  pendingOutput_.clear();
  heldSlave_ = UniqueFd();
  if (pty_) pty_->CloseMaster();
  socket_ = UniqueFd();
}
