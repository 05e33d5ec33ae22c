// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/udp/udp_link.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "base/system_error.h"
#include "base/text.h"
#include "links/reply_splitter.h"

namespace {

// getaddrinfo's own error numbers, with its own texts.
class ResolverCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "resolver"; }
  std::string message(int code) const override { return ::gai_strerror(code); }
};

const std::error_category& ResolverErrors() {
  static const ResolverCategory category;
  return category;
}

// A dotted IPv4 address, else the first IPv4 address of a host-name look-up.
std::error_code ResolveIpv4(const std::string& host, in_addr& out) {
  if (::inet_pton(AF_INET, host.c_str(), &out) == 1) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); error != 0)
    return error == EAI_SYSTEM ? SystemError(errno) : std::error_code(error, ResolverErrors());
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
  if (found == nullptr) return {EAI_NONAME, ResolverErrors()};
  out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  return {};
}

// The radio answers to the port its commands came from, and that is its own
// port: on one machine the radio and this program can each hold it only on
// an address of their own. The whole of 127.0.0.0/8 is loopback, so a radio
// there leaves another loopback address to this program.
in_addr LocalAddressFor(in_addr radio) {
  constexpr std::uint32_t kOtherLoopback = 0x7F000002;  // 127.0.0.2
  in_addr local{};
  const std::uint32_t host = ntohl(radio.s_addr);
  if (host >> 24 != IN_LOOPBACKNET)
    local.s_addr = htonl(INADDR_ANY);
  else
    local.s_addr = htonl(host == INADDR_LOOPBACK ? kOtherLoopback : INADDR_LOOPBACK);
  return local;
}

}  // namespace

UdpLink::~UdpLink() { Close(); }

LinkOpenError UdpLink::Open(const LinkSettings& settings) {
  passcode_ = static_cast<std::uint16_t>(static_cast<std::uint32_t>(settings.passcode) & 0xFFFF);
  receiveErrorSaid_ = false;
  // A failed create is tried again: a user who freed the port expects the
  // next attempt to work.
  Destination destination{settings.ipAddress, settings.udpPort};
  if (destination == lastDestination_ && IsOpen()) return {};
  lastDestination_ = std::move(destination);
  peerProblem_ = {};

  // A name that leads nowhere cannot become a radio that answers: the
  // operation ends here, with the reason, instead of in a time-out.
  in_addr radio{};
  in_addr local{};
  if (const std::error_code error = ResolveIpv4(settings.ipAddress, radio)) {
    Close();
    return {LinkOpenError::Step::FindRadio, error};
  }
  if (settings.bindAddress.empty()) {
    local = LocalAddressFor(radio);
  } else if (const std::error_code error = ResolveIpv4(settings.bindAddress, local)) {
    Close();
    return {LinkOpenError::Step::FindLocalAddress, error};
  }

  // Another local address needs another socket.
  if (IsOpen() && local.s_addr != localAddress_) Close();
  if (!IsOpen()) {
    if (const std::error_code error = Create(settings.udpPort, local))
      return {LinkOpenError::Step::CreateSocket, error};
  }
  // The silence that follows a failed connect is reported by the timers.
  peerProblem_ = Connect(radio, settings.udpPort);
  return {};
}

std::error_code UdpLink::Create(int localPort, in_addr localAddress) {
  Close();
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return SystemError(errno);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(localPort));
  local.sin_addr = localAddress;
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return SystemError(errno);
  fd_ = std::move(fd);
  ++sockets_;
  localAddress_ = localAddress.s_addr;
  watch_ = loop_.WatchReadable(fd_.Get(), [this] { OnReadable(); });
  return {};
}

std::error_code UdpLink::Connect(in_addr address, int port) {
  if (!fd_) return SystemError(EBADF);
  hasPeer_ = false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  peer.sin_addr = address;
  if (::connect(fd_.Get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return SystemError(errno);
  hasPeer_ = true;
  peerAddress_ = peer.sin_addr.s_addr;
  peerPort_ = peer.sin_port;
  return {};
}

void UdpLink::Send(std::span<const std::uint8_t> command) {
  if (!fd_) return;
  // The passcode's low 16 bits lead the datagram, high byte first.
  std::vector<std::uint8_t> datagram{static_cast<std::uint8_t>(passcode_ >> 8), static_cast<std::uint8_t>(passcode_)};
  datagram.insert(datagram.end(), command.begin(), command.end());
  [[maybe_unused]] const ssize_t sent = ::send(fd_.Get(), datagram.data(), datagram.size(), MSG_NOSIGNAL);
}

void UdpLink::EndOperation() {
  lastDestination_.reset();
  Close();
}

void UdpLink::Close() {
  watch_.reset();
  fd_.Reset();
  hasPeer_ = false;
}

void UdpLink::OnReadable() {
  if (!fd_ || observer_ == nullptr) return;
  std::array<std::uint8_t, kMaxDatagramSize + 1> buffer{};
  sockaddr_in sender{};
  socklen_t senderLength = sizeof sender;
  const ssize_t n =
      ::recvfrom(fd_.Get(), buffer.data(), kMaxDatagramSize, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
  if (n < 0) {
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
    if (error == ECONNREFUSED) {
      // An ICMP "port unreachable" from a radio that is off, or from the
      // wrong address: the session decides whether it is silence. (A socket
      // is made only for a destination.)
      if (const std::optional<Destination>& to = lastDestination_) {
        const std::string where = Format("%s port %d", to->ipAddress.c_str(), to->udpPort);
        observer_->OnLinkTrace("Socket Receive ",
                               Format("%s: nothing listens at %s", std::strerror(error), where.c_str()));
        observer_->OnNothingListens(SystemError(error), where);
      }
      return;
    }
    if (receiveErrorSaid_) return;
    receiveErrorSaid_ = true;
    observer_->OnLinkError(SystemError(error));
    return;
  }
  if (!hasPeer_ || sender.sin_addr.s_addr != peerAddress_ || sender.sin_port != peerPort_) return;
  if (n == 0) return;
  // A datagram may hold several replies, and the end of the datagram ends
  // the last one.
  ReplySplitter splitter(kMaxDatagramSize, kMaxDatagramSize);
  ReplySplitter::Result cut = splitter.Feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
  for (ReplyBytes& rest : splitter.TakeRest().replies) cut.replies.push_back(std::move(rest));
  const std::uint64_t socket = sockets_;
  for (ReplyBytes& reply : cut.replies) {
    const std::size_t size = reply.size();
    reply.push_back(0);  // read as text, the reply ends here
    observer_->OnReply(std::span<const std::uint8_t>(reply.data(), size));
    // The operation may have ended and taken the socket with it.
    if (!fd_ || sockets_ != socket) return;
  }
}
