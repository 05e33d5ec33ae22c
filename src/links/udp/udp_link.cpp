#include "links/udp/udp_link.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text.h"

namespace {

// A dotted IPv4 address, else the first IPv4 address of a host-name look-up.
int ResolveIpv4(const std::string& host, in_addr& out) {
  if (::inet_pton(AF_INET, host.c_str(), &out) == 1) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return EHOSTUNREACH;
  out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return 0;
}

}  // namespace

UdpLink::~UdpLink() { Close(); }

bool UdpLink::Open(const LinkSettings& settings) {
  observer_->OnLinkLog("Using Ethernet Interface \r\n");
  passcode_ = static_cast<std::uint16_t>(static_cast<std::uint32_t>(settings.passcode) & 0xFFFF);
  receiveErrorShown_ = false;
  // A failed create is tried again: a user who freed the port expects the
  // next attempt to work.
  if (settings.udpPort == lastUdpPort_ && settings.ipAddress == lastIpAddress_ && IsOpen()) return true;
  lastUdpPort_ = settings.udpPort;
  lastIpAddress_ = settings.ipAddress;
  if (!IsOpen()) {
    if (const int error = Create(settings.udpPort, settings.bindAddress); error != 0)
      observer_->OnLinkMessage(Format("Socket Create returned error code %d", error));
  }
  // The silence that follows a failed connect is reported by the timers; the
  // log says why it will come.
  if (const int error = Connect(settings.ipAddress, settings.udpPort); error != 0 && IsOpen())
    observer_->OnLinkLog(Format(" Unable to reach %s port %d: %s\r\n", settings.ipAddress.c_str(), settings.udpPort,
                                std::strerror(error)));
  return IsOpen();
}

int UdpLink::Create(int localPort, const std::string& bindAddress) {
  Close();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(localPort));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  int error = 0;
  if (!bindAddress.empty()) error = ResolveIpv4(bindAddress, local.sin_addr);
  if (error == 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  fd_ = fd;
  watch_ = loop_.WatchReadable(fd_, [this] { OnReadable(); });
  return 0;
}

int UdpLink::Connect(const std::string& host, int port) {
  if (fd_ < 0) return EBADF;
  hasPeer_ = false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  if (const int error = ResolveIpv4(host, peer.sin_addr); error != 0) return error;
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return errno;
  hasPeer_ = true;
  peerAddress_ = peer.sin_addr.s_addr;
  peerPort_ = peer.sin_port;
  return 0;
}

void UdpLink::Send(std::span<const std::uint8_t> command) {
  if (fd_ < 0) return;
  // The passcode's low 16 bits lead the datagram, high byte first.
  std::vector<std::uint8_t> datagram{static_cast<std::uint8_t>(passcode_ >> 8), static_cast<std::uint8_t>(passcode_)};
  datagram.insert(datagram.end(), command.begin(), command.end());
  [[maybe_unused]] const ssize_t sent = ::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL);
}

void UdpLink::EndOperation() {
  lastUdpPort_ = 1;
  lastIpAddress_.assign(1, ' ');  // one blank: equal to no address the user types
  Close();
}

void UdpLink::Close() {
  watch_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  hasPeer_ = false;
}

void UdpLink::OnReadable() {
  if (fd_ < 0 || observer_ == nullptr) return;
  std::array<std::uint8_t, kMaxDatagramSize + 1> buffer{};
  sockaddr_in sender{};
  socklen_t senderLength = sizeof sender;
  const ssize_t n = ::recvfrom(fd_, buffer.data(), kMaxDatagramSize, 0, reinterpret_cast<sockaddr*>(&sender),
                               &senderLength);
  if (n < 0) {
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
    if (error == ECONNREFUSED) {
      // An ICMP "port unreachable" from a radio that is off: silence, which
      // the response timer reports in its own time.
      observer_->OnLinkTrace("Socket Receive ", Format("%s: nothing listens at %s port %d", std::strerror(error),
                                                       lastIpAddress_.c_str(), lastUdpPort_));
      return;
    }
    if (receiveErrorShown_) return;
    receiveErrorShown_ = true;
    observer_->OnLinkMessage("Windows Socket Error occurred");
    return;
  }
  if (!hasPeer_ || sender.sin_addr.s_addr != peerAddress_ || sender.sin_port != peerPort_) return;
  if (n == 0) return;
  buffer[static_cast<std::size_t>(n)] = 0;
  observer_->OnReply(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
}
