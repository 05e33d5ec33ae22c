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

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kReceiveLabel = "Serial Receive ";
// At least a whole reply, so that the first read of a line holds its reply.
constexpr std::size_t kReadChunkSize = 512;
static_assert(kReadChunkSize >= kMaxSerialReplySize);
// How long a command may wait for the line, flow control holding it:
// kWriteTimePerByte for each byte and kWriteTimeConstant on top.
constexpr milliseconds kWriteTimePerByte{1};
constexpr milliseconds kWriteTimeConstant{1};

}  // namespace

LinkOpenError SerialLink::Open(const LinkSettings& settings) {
  Close();
  ++opens_;
  std::error_code error;
  device_ = SerialDevice::Open(ResolvePortName(settings.serialPort), error);
  // No radio can answer on a port that is not open: waiting for one would
  // only hide the reason behind a time-out.
  if (error) return {LinkOpenError::Step::OpenPort, error};
  watch_ = loop_.WatchReadable(device_.Fd(), [this] { OnReadable(); });
  return {};
}

void SerialLink::Close() {
  watch_.reset();
  device_.Close();
  splitter_.Clear();
}

void SerialLink::Send(std::span<const std::uint8_t> command) {
  if (!device_.IsOpen()) return;
  const Clock::time_point deadline =
      Clock::now() + kWriteTimePerByte * static_cast<milliseconds::rep>(command.size()) + kWriteTimeConstant;
  std::span<const std::uint8_t> rest = command;
  while (!rest.empty()) {
    const ssize_t n = ::write(device_.Fd(), rest.data(), rest.size());
    if (n > 0) {
      rest = rest.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      LoseLater(SystemError(errno));
      return;
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds::zero()) {
      // What the kernel holds of the command would go out once the line
      // frees, and run into the next command: the radio must get neither.
      ::tcflush(device_.Fd(), TCOFLUSH);
      return;
    }
    pollfd writable{device_.Fd(), POLLOUT, 0};
    ::poll(&writable, 1, static_cast<int>(left.count()));
  }
}

void SerialLink::DiscardInput() {
  if (device_.IsOpen()) ::tcflush(device_.Fd(), TCIOFLUSH);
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
