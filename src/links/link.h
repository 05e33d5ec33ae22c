// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one interface between an operation and the radio's link: open it for
// an operation, send commands, and hear whole replies. A serial port and a
// UDP socket implement it; so do the test doubles.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

enum class LinkKind { Serial, Udp };

// A link may deliver a message twice, the copy at most this long after the
// first: a radio on a serial line that repeats a reply does so 30 to 40 ms
// later; a network that delivers a datagram twice does so within a moment.
// Whatever waits for a copy that can no longer come waits this long, so a
// wider window costs speed.
inline constexpr std::int64_t kSerialCopyWindowMs = 50;
inline constexpr std::int64_t kDatagramCopyWindowMs = 5;
constexpr std::int64_t CopyWindowMs(LinkKind kind) {
  return kind == LinkKind::Udp ? kDatagramCopyWindowMs : kSerialCopyWindowMs;
}

// The radio's serial line: 57600 baud, 8N1, whatever the port.
inline constexpr std::int32_t kSerialLineBaud = 57600;

// What an operation asks of its link.
struct LinkSettings {
  LinkKind kind = LinkKind::Serial;
  std::string serialPort = "COM1";          // a device path, "COMn", or a name under /dev
  std::string ipAddress = "192.168.1.123";  // dotted IPv4, or a host name
  std::int32_t udpPort = 49152;             // the radio's port, and the local one bound
  std::int32_t passcode = 0;                // its low 16 bits lead every datagram
  std::string bindAddress;                  // the local address bound; empty: every address, or
                                            // another loopback one for a radio on the loopback
};

// Why a link could not be opened: the step that failed, and the system's
// reason. The session words it for the user; a link writes no text of its own.
struct LinkOpenError {
  enum class Step {
    OpenPort,          // the serial port
    FindRadio,         // the radio's host name
    FindLocalAddress,  // the local address asked for
    CreateSocket,      // the datagram socket, bound to the radio's port
  };
  Step step = Step::OpenPort;
  std::error_code reason;
  explicit operator bool() const { return bool(reason); }
};

// What a link reports; everything arrives on the event loop's thread.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // One whole reply of the radio (a serial line up to its carriage return,
  // or a datagram), as it arrived. The bytes are followed by a zero byte
  // that is not counted, so that they also read as text.
  virtual void OnReply(std::span<const std::uint8_t> reply) = 0;
  // An event line for the traffic log: label and text.
  virtual void OnLinkTrace(std::string_view label, std::string_view text) = 0;
  // Receiving failed for a reason other than silence; once per operation.
  virtual void OnLinkError(std::error_code /*why*/) {}
  // The link is gone (a serial adapter unplugged): nothing more will arrive.
  virtual void OnLinkLost(std::error_code /*why*/) {}
  // The network says nothing listens where the commands go (an ICMP "port
  // unreachable"): where names the address and port.
  virtual void OnNothingListens(std::error_code /*why*/, std::string_view /*where*/) {}
};

class Link {
 public:
  virtual ~Link() = default;
  // Where reports go; set once, before the first Open.
  virtual void SetObserver(LinkObserver* observer) = 0;
  // Opens the link for an operation, reusing what may be reused; an error
  // when the operation cannot go on at all.
  virtual LinkOpenError Open(const LinkSettings& settings) = 0;
  // After an Open: why the radio will not hear this link although it is
  // open (no route to it); the silence then tells the rest.
  virtual std::error_code PeerProblem() const { return {}; }
  // One command, framed as the link wants it; returns at once, whatever
  // the line does (the loop serves other radios meanwhile). A command that
  // cannot be delivered is lost: the response timer reports the silence.
  virtual void Send(std::span<const std::uint8_t> command) = 0;
  // Drops whatever the radio sent that has not been handed on yet, and
  // whatever waits to go out to it.
  virtual void DiscardInput() = 0;
  // The operation reached its end: what lives only for an operation closes;
  // what stays open between operations stays open.
  virtual void EndOperation() = 0;
};
