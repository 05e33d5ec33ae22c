// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_link.h"

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The high nibble is written first; an empty input gives an empty string with no blanks.
std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// Each call is logged, and each returns the current openError, so a test sets that field before
// the session opens the link.
LinkOpenError FakeLink::Open(const LinkSettings& settings) {
  opens.push_back(settings);
  return openError;
}

void FakeLink::Send(std::span<const std::uint8_t> command) {
  const Bytes bytes(command.begin(), command.end());
  // The command is recorded before onSend runs, so the callback already finds it in `sent`.
  sent.push_back(bytes);
  if (onSend) onSend(bytes);
}

void FakeLink::Deliver(std::string_view reply) {
  Bytes bytes = ToBytes(reply);
  if (kind_ == LinkKind::Serial) {
    std::string hex = Hex(bytes);
    // An empty reply is traced as an empty string, without the trailing blank.
    if (!hex.empty()) hex += ' ';
    observer_->OnLinkTrace("Serial Receive ", hex);
  }
  bytes.push_back(0);  // the zero byte after a reply, not counted
  // SetObserver must have been called before anything is delivered.
  observer_->OnReply(std::span<const std::uint8_t>(bytes.data(), bytes.size() - 1));
}

void FakeLink::DeliverRaw(std::string_view bytes) {
  const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::vector<ReplyBytes> replies;
  if (kind_ == LinkKind::Serial) {
    // The member splitter keeps a partial reply between calls, so a reply read in two pieces is
    // joined.
    replies = serialSplitter_.Feed(span).replies;
  } else {
    // A fresh splitter per datagram, and TakeRest hands over what is left, so a datagram without a
    // terminator still counts as a reply and nothing carries over to the next datagram.
    ReplySplitter datagram(4096, 4096);
    replies = datagram.Feed(span).replies;
    for (ReplyBytes& rest : datagram.TakeRest().replies) replies.push_back(std::move(rest));
  }
  // Each reply goes through Deliver, so on serial each one is traced.
  for (const ReplyBytes& reply : replies)
    Deliver(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
}
