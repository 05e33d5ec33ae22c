// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A link for session tests: it records what the session does with it and
// hands the session replies when the test says so.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "links/link.h"
#include "links/reply_splitter.h"

using Bytes = std::vector<std::uint8_t>;
Bytes ToBytes(std::string_view text);
// Bytes as upper-case hexadecimal pairs separated by blanks: "3F 56 0D".
std::string Hex(const Bytes& bytes);

class FakeLink : public Link {
 public:
  explicit FakeLink(LinkKind kind) : kind_(kind) {}

  void SetObserver(LinkObserver* observer) override { observer_ = observer; }
  LinkOpenError Open(const LinkSettings& settings) override;
  void Send(std::span<const std::uint8_t> command) override;
  void DiscardInput() override { ++discards; }
  void EndOperation() override { ++endings; }

  // A reply of the radio, handed over as the real link would: a serial line
  // traces what it read first.
  void Deliver(std::string_view reply);
  // Bytes as they came off the line (one read, or one datagram), cut into
  // replies as the real link cuts them.
  void DeliverRaw(std::string_view bytes);
  void Lose(std::error_code why) { observer_->OnLinkLost(why); }

  LinkOpenError openError;  // what the next Open fails with, if anything
  std::vector<LinkSettings> opens;
  std::vector<Bytes> sent;
  int discards = 0;
  int endings = 0;
  std::function<void(const Bytes&)> onSend;

 private:
  LinkKind kind_;
  LinkObserver* observer_ = nullptr;
  ReplySplitter serialSplitter_{128, 4096};
};
