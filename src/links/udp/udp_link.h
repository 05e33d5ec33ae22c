// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UDP link to the radio: one IPv4 datagram socket, bound to the radio's
// port (on a loopback address of its own when the radio is on the loopback)
// and connected to the radio. Every command leaves as one datagram
// behind the passcode's two bytes; every datagram from the radio is a reply.
// The socket lives until the end of an operation, and an operation start
// with the same address and port keeps it.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/unique_fd.h"
#include "links/link.h"
#include "platform/event_loop.h"

inline constexpr std::size_t kMaxDatagramSize = 4096;

class UdpLink : public Link {
 public:
  explicit UdpLink(EventLoop& loop) : loop_(loop) {}
  ~UdpLink() override;
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;

  void SetObserver(LinkObserver* observer) override { observer_ = observer; }
  LinkOpenError Open(const LinkSettings& settings) override;
  std::error_code PeerProblem() const override { return peerProblem_; }
  void Send(std::span<const std::uint8_t> command) override;
  void DiscardInput() override {}
  void EndOperation() override;

  bool IsOpen() const { return bool(fd_); }

 private:
  // Creates the socket bound to localAddress and localPort.
  std::error_code Create(int localPort, in_addr localAddress);
  // Fixes the peer.
  std::error_code Connect(in_addr address, int port);
  void Close();
  void OnReadable();

  EventLoop& loop_;
  LinkObserver* observer_ = nullptr;
  UniqueFd fd_;
  std::uint64_t sockets_ = 0;       // sockets created so far, to tell a new one from the old
  std::uint32_t localAddress_ = 0;  // where the socket is bound, in network order
  std::unique_ptr<Watch> watch_;
  std::uint16_t passcode_ = 0;
  // Where the radio was said to be at the last operation start, whether or
  // not the socket could be made for it: a start with the same address and
  // port keeps the socket as it is. None once an operation has ended.
  struct Destination {
    std::string ipAddress;
    std::int32_t udpPort = 0;
    bool operator==(const Destination&) const = default;
  };
  std::optional<Destination> lastDestination_;
  // The kernel filters by the connected peer only from the connect on:
  // datagrams queued before it, or from an earlier peer, are dropped here,
  // and while no connect has succeeded none is heard.
  bool hasPeer_ = false;
  std::uint32_t peerAddress_ = 0;
  std::uint16_t peerPort_ = 0;
  bool receiveErrorSaid_ = false;  // once per operation, not once per datagram
  std::error_code peerProblem_;
};
