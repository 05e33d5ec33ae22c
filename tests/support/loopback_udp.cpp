// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/loopback_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

// The port goes to network byte order; ip is parsed as dotted IPv4 text.
sockaddr_in LoopbackAddress(const char* ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

PlainSocket::PlainSocket(const char* ip, int port) {
  // Unlike the radio's socket this one blocks; Receive bounds its waits with poll instead.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in local = LoopbackAddress(ip, port);
  // A failed bind closes the socket, so IsBound reports false.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

PlainSocket::~PlainSocket() {
  if (fd_ >= 0) ::close(fd_);
}

int PlainSocket::Port() const {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
  return ntohs(bound.sin_port);
}

void PlainSocket::SendTo(const char* ip, int port, const std::vector<std::uint8_t>& bytes) const {
  const sockaddr_in to = LoopbackAddress(ip, port);
  // On a short or failed send ASSERT_EQ fails the test and returns from SendTo.
  ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));
}

std::optional<std::vector<std::uint8_t>> PlainSocket::Receive(int timeoutMs, std::string* sender) const {
  pollfd p{fd_, POLLIN, 0};
  // A timeoutMs of 0 checks without waiting; a timeout or poll error gives nullopt.
  if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
  std::vector<std::uint8_t> bytes(65536);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t n = ::recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) return std::nullopt;
  // The 65536-byte buffer shrinks to the datagram's real size.
  bytes.resize(static_cast<std::size_t>(n));
  if (sender != nullptr) {
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    *sender = std::string(ip) + ":" + std::to_string(ntohs(from.sin_port));
  }
  return bytes;
}

// The socket is bound and closed within this call, so the port may be taken again before the
// caller binds it.
bool PortFree(const char* ip, int port) { return PlainSocket(ip, port).IsBound(); }

LinkSettings LoopbackUdp(int port, int passcode) {
  LinkSettings settings;
  settings.kind = LinkKind::Udp;
  settings.ipAddress = kRadioAddress;
  settings.udpPort = port;
  settings.passcode = passcode;
  settings.bindAddress = kProgramAddress;
  return settings;
}
