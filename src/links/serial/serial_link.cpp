// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/serial/serial_link.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>

#include "base/system_error.h"
#include "base/text.h"
#include "links/serial/port_names.h"

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kReceiveLabel = "Serial Receive ";
// At least a whole reply, so that the first read of a line holds its reply.
constexpr std::size_t kReadChunkSize = 512;
static_assert(kReadChunkSize >= kMaxSerialReplySize);
// How long a command may wait for the line, flow control holding it:
// kWriteTimePerByte for each byte and kWriteTimeConstant on top.
constexpr milliseconds kWriteTimePerByte{1};
constexpr milliseconds kWriteTimeConstant{1};

milliseconds WriteTimeFor(std::size_t bytes) {
  return kWriteTimePerByte * static_cast<milliseconds::rep>(bytes) + kWriteTimeConstant;
}

// What the line took of some bytes without waiting, or why it failed.
struct Taken {
  std::size_t count = 0;
  std::error_code error;
};

Taken TakeNow(int fd, std::span<const std::uint8_t> bytes) {
  Taken taken;
  while (taken.count < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + taken.count, bytes.size() - taken.count);
    if (n > 0) {
      taken.count += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) taken.error = SystemError(errno);
    break;
  }
  return taken;
}

}  // namespace

LinkOpenError SerialLink::Open(const LinkSettings& settings) {
  Close();
  ++opens_;
  std::error_code error;
  device_ = SerialDevice::Open(ResolvePortName(settings.serialPort), error);
  // No radio can answer on a port that is not open: waiting for one would
  // only hide the reason behind a time-out.
  if (error) return {LinkOpenError::Step::OpenPort, error};
  readWatch_ = loop_.WatchReadable(device_.Fd(), [this] { OnReadable(); });
  return {};
}

void SerialLink::Close() {
  DropUnsent();
  readWatch_.reset();
  device_.Close();
  splitter_.Clear();
}

void SerialLink::Send(std::span<const std::uint8_t> command) {
  if (!device_.IsOpen() || command.empty()) return;
  // Behind a command that waits, the next one waits too: the radio must get
  // each one whole, and in the order they were sent.
  if (!unsent_.empty()) {
    unsent_.emplace_back(command.begin(), command.end());
    return;
  }
  const Taken taken = TakeNow(device_.Fd(), command);
  if (taken.error) {
    LoseLater(taken.error);
    return;
  }
  if (taken.count == command.size()) return;
  unsent_.emplace_back(command.begin(), command.end());
  firstTaken_ = taken.count;
  WaitForTheLine();
}

void SerialLink::WaitForTheLine() {
  writeWatch_ = loop_.WatchWritable(device_.Fd(), [this] { OnWritable(); });
  writeDeadline_->Start(WriteTimeFor(unsent_.front().size()));
}

void SerialLink::OnWritable() {
  while (!unsent_.empty()) {
    const std::span<const std::uint8_t> rest = std::span(unsent_.front()).subspan(firstTaken_);
    const Taken taken = TakeNow(device_.Fd(), rest);
    if (taken.error) {
      Lose(taken.error);
      return;
    }
    firstTaken_ += taken.count;
    if (taken.count < rest.size()) return;  // the line is full again
    unsent_.pop_front();
    firstTaken_ = 0;
    // The next command's time starts now, as if it had been sent now: the
    // time the line held the one before is not its own. Otherwise the
    // carriage return sent right after a command would run out of time
    // behind it.
    if (!unsent_.empty()) writeDeadline_->Start(WriteTimeFor(unsent_.front().size()));
  }
  DropUnsent();  // nothing left: the watch and the deadline end
}

void SerialLink::GiveUpHeldCommands() {
  // What the kernel holds of the command would go out once the line frees,
  // and run into the next command: the radio must get neither.
  ::tcflush(device_.Fd(), TCOFLUSH);
  // The commands sent after it go too: they were sent to follow it. Sent
  // without it, the carriage return that follows a command would end what
  // of it is already on the line as a command of its own, and any later
  // command would reach the radio without the one it follows. The silence
  // is what the session's response timer is for, and the next command
  // starts on an empty line.
  DropUnsent();
}

void SerialLink::DropUnsent() {
  writeWatch_.reset();
  writeDeadline_->Stop();
  unsent_.clear();
  firstTaken_ = 0;
}

void SerialLink::DiscardInput() {
  // The kernel's output queue goes with its input, and so does what waits
  // here: the rest of a command whose beginning the flush took would reach
  // the radio as a command of its own.
  if (device_.IsOpen()) ::tcflush(device_.Fd(), TCIOFLUSH);
  DropUnsent();
  splitter_.Clear();
}

void SerialLink::OnReadable() {
  std::array<std::uint8_t, kReadChunkSize> chunk{};
  std::size_t dropped = 0;  // a run too long to be a reply, and what follows it now
  bool readAny = false;
  for (;;) {
    const ssize_t n = ::read(device_.Fd(), chunk.data(), chunk.size());
    if (n > 0) {
      readAny = true;
      const auto bytes = std::span(chunk).first(static_cast<std::size_t>(n));
      if (dropped != 0) {
        // The rest of the noise is read away too: a reply that comes after
        // it must not start with its tail.
        dropped += bytes.size();
        continue;
      }
      ReplySplitter::Result cut = splitter_.Feed(bytes);
      dropped = cut.dropped;
      const std::uint64_t opening = opens_;
      for (ReplyBytes& reply : cut.replies) {
        HandOnReply(std::move(reply));
        // The observer may have closed the port or opened it afresh: what was
        // read belongs to the port as it was.
        if (!device_.IsOpen() || opens_ != opening) return;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // With VMIN 1, read() returns 0 only on a line that has hung up.
    Lose(SystemError(n == 0 ? ENXIO : errno));
    return;
  }
  if (dropped > 0)
    observer_->OnLinkTrace(kReceiveLabel, "dropped " + std::to_string(dropped) + " bytes without a carriage return");
  // Woken with nothing to read: a device that reports a hang-up or an error
  // this way would wake the loop for ever.
  if (!readAny && HasHungUp()) Lose(SystemError(ENXIO));
}

void SerialLink::HandOnReply(ReplyBytes reply) {
  const std::size_t size = reply.size();
  reply.push_back(0);  // read as text, the reply ends here
  const auto bytes = std::span(reply).first(size);
  observer_->OnLinkTrace(kReceiveLabel, RenderHexUpper(bytes));
  observer_->OnReply(bytes);
}

void SerialLink::Lose(std::error_code why) {
  Close();
  observer_->OnLinkLost(why);
}

void SerialLink::LoseLater(std::error_code why) {
  // Closed at once, so that the watch cannot report the same loss again and
  // the commands that follow go nowhere. The report waits for the loop: the
  // sender is in the middle of its own work and must not end the operation
  // under its feet.
  Close();
  loop_.Defer([self = std::weak_ptr(self_), opened = opens_, why] {
    const std::shared_ptr<SerialLink*> link = self.lock();
    // Gone, or opened afresh: the new port is not the one that was lost.
    if (!link || (*link)->opens_ != opened) return;
    (*link)->observer_->OnLinkLost(why);
  });
}

bool SerialLink::HasHungUp() const {
  pollfd state{device_.Fd(), 0, 0};
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
