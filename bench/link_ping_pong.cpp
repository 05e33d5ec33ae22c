// SPDX-License-Identifier: GPL-3.0-or-later
// link-ping-pong: the kernel's round-trip floor of a link. Two processes
// bounce a command-sized message and a reply-sized answer over a
// pseudo-terminal pair or over UDP on the loopback, with plain blocking reads
// and nothing else: what remains of a flash's time per record above this is
// the program's and the simulated radio's own.
//
//   link-ping-pong pty|udp ROUNDS [--out BYTES] [--back BYTES]
//
// Prints "MEDIAN_US MEAN_US" of one round trip.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: link-ping-pong pty|udp ROUNDS [--out BYTES] [--back BYTES]\n";
// A record of 16 data bytes as it goes out ('B', LL, address, type, data,
// checksum, CR) and its echo (':', two digits, CR).
constexpr std::size_t kDefaultOut = 23;
constexpr std::size_t kDefaultBack = 4;
constexpr std::size_t kMaxMessage = 4096;
constexpr std::size_t kMaxRounds = 10'000'000;
constexpr int kWarmUpRounds = 100;
constexpr const char* kProgramAddress = "127.0.0.1";
constexpr const char* kRadioAddress = "127.0.0.2";

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

// Reads exactly size bytes: a pseudo-terminal may hand a message over in parts.
// A datagram socket hands over one message per read.
bool ReadMessage(int fd, std::size_t size, bool datagram) {
  char buffer[kMaxMessage];
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer, datagram ? sizeof buffer : size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteMessage(int fd, const std::vector<char>& message) {
  return ::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
}

struct Ends {
  int program = -1;
  int radio = -1;
  bool datagram = false;
};

void MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) Fail("tcgetattr");
  ::cfmakeraw(&tio);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) Fail("tcsetattr");
}

Ends PtyEnds() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) Fail("posix_openpt");
  const char* name = ::ptsname(master);
  const int slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) Fail("open the pseudo-terminal");
  MakeRaw(slave);
  MakeRaw(master);
  return {slave, master, false};
}

int BoundSocket(const char* address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &local.sin_addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) Fail("bind");
  return fd;
}

void ConnectTo(int fd, int peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(peer, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
    Fail("connect");
}

Ends UdpEnds() {
  const int program = BoundSocket(kProgramAddress);
  const int radio = BoundSocket(kRadioAddress);
  ConnectTo(program, radio);
  ConnectTo(radio, program);
  return {program, radio, true};
}

std::vector<char> Message(std::size_t size) {
  std::vector<char> message(size, 'x');
  message.back() = '\r';
  return message;
}

bool ParseCount(std::string_view text, std::size_t limit, std::size_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 1 && value <= limit;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t rounds = 0;
  std::size_t out = kDefaultOut;
  std::size_t back = kDefaultBack;
  bool usable = args.size() >= 2 && args.size() % 2 == 0 && (args[0] == "pty" || args[0] == "udp") &&
                ParseCount(args[1], kMaxRounds, rounds);
  for (std::size_t i = 2; usable && i + 1 < args.size(); i += 2) {
    if (args[i] == "--out")
      usable = ParseCount(args[i + 1], kMaxMessage, out);
    else if (args[i] == "--back")
      usable = ParseCount(args[i + 1], kMaxMessage, back);
    else
      usable = false;
  }
  if (!usable) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const Ends ends = args[0] == "pty" ? PtyEnds() : UdpEnds();
  const std::size_t total = rounds + kWarmUpRounds;

  const pid_t radio = ::fork();
  if (radio < 0) Fail("fork");
  if (radio == 0) {
    ::close(ends.program);
    const std::vector<char> reply = Message(back);
    for (std::size_t i = 0; i < total; ++i) {
      if (!ReadMessage(ends.radio, out, ends.datagram) || !WriteMessage(ends.radio, reply)) ::_exit(1);
    }
    // A pseudo-terminal whose master closes drops what its slave has not
    // read yet: the last reply must be taken before this end goes.
    ::_exit(ReadMessage(ends.radio, 1, ends.datagram) ? 0 : 1);
  }
  ::close(ends.radio);
  const std::vector<char> command = Message(out);
  std::vector<double> microseconds;
  microseconds.reserve(rounds);
  for (std::size_t i = 0; i < total; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!WriteMessage(ends.program, command) || !ReadMessage(ends.program, back, ends.datagram)) Fail("round trip");
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (i >= kWarmUpRounds) microseconds.push_back(took.count());
  }
  if (!WriteMessage(ends.program, {'\n'})) Fail("the closing message");
  int status = 0;
  ::waitpid(radio, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fputs("link-ping-pong: the answering process failed\n", stderr);
    return 1;
  }
  const double mean = std::accumulate(microseconds.begin(), microseconds.end(), 0.0) / static_cast<double>(rounds);
  std::nth_element(microseconds.begin(), microseconds.begin() + static_cast<std::ptrdiff_t>(rounds / 2),
                   microseconds.end());
  std::printf("%.1f %.1f\n", microseconds[rounds / 2], mean);
  return 0;
}
