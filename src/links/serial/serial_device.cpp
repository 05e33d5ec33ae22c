// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/serial/serial_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "base/system_error.h"
#include "links/link.h"

namespace {

constexpr speed_t kRadioBaudRate = B57600;
static_assert(kSerialLineBaud == 57600, "kRadioBaudRate sets the line to kSerialLineBaud");

termios RadioLine(termios line) {
  ::cfmakeraw(&line);
  line.c_cflag &= ~(CSTOPB | PARENB);
  line.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
  // cfmakeraw leaves HUPCL set: closing the port would then drop DTR, and
  // some radios take that for a reset.
  line.c_cflag &= ~HUPCL;
  // cfmakeraw clears IXON only: the kernel must not send XON/XOFF into the
  // radio's input either, nor check a parity the line does not carry.
  line.c_iflag &= ~(IXOFF | IXANY | INPCK);
  // VMIN 1 makes read() on an empty line fail with EAGAIN (the descriptor is
  // non-blocking), so that read() returning 0 can only mean a hang-up. With
  // VMIN 0 the two look alike.
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  ::cfsetispeed(&line, kRadioBaudRate);
  ::cfsetospeed(&line, kRadioBaudRate);
  return line;
}

// A USB serial adapter holds what it receives until its latency timer runs
// out (16 ms on FTDI chips) unless the driver is asked for low latency: a
// short reply then waits far longer than it takes on the wire, and so does
// every record. Drivers without the setting (pseudo-terminals, most
// built-in UARTs) refuse, and the line works as it is.
void AskForLowLatency(int fd) {
  serial_struct serial{};
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace

SerialDevice SerialDevice::Open(const std::string& path, std::error_code& error) {
  error.clear();
  const auto fail = [&error](int code) {
    error = SystemError(code);
    return SerialDevice();
  };
  // O_NONBLOCK also keeps a modem port without carrier from holding up the open.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail(errno);
  // TIOCEXCL keeps other users out but not root, and tests and some radio
  // stations run as root: the lock is what keeps a second copy of this
  // program off the port. It comes before any setting, so that a refused
  // open leaves the other program's line as it was.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  termios line{};
  if (::tcgetattr(fd.Get(), &line) != 0) return fail(errno);
  // A driver drops quietly what it cannot do (a pseudo-terminal has no
  // handshake lines): the line left is the best this device offers, and the
  // radio's silence reports the rest.
  const termios radioLine = RadioLine(line);
  if (::tcsetattr(fd.Get(), TCSANOW, &radioLine) != 0) return fail(errno);
  AskForLowLatency(fd.Get());
  if (::ioctl(fd.Get(), TIOCEXCL) != 0) return fail(errno);
  // With RTS/CTS handshake the kernel drives RTS itself once it is up.
  // Devices without modem lines refuse; that is no failure either.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd.Get(), TIOCMBIS, &lines);
  // Whatever the radio or a program before us left must not pass for a reply.
  ::tcflush(fd.Get(), TCIOFLUSH);
  return SerialDevice(std::move(fd));
}

SerialDevice& SerialDevice::operator=(SerialDevice&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::move(other.fd_);
  }
  return *this;
}

void SerialDevice::Close() {
  if (!fd_) return;
  // A pseudo-terminal's slave outlives this descriptor while its master is
  // open, and would stay exclusive for everyone but root.
  ::ioctl(fd_.Get(), TIOCNXCL);
  fd_.Reset();
}
