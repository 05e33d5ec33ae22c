// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial link to the radio: a non-blocking descriptor that the event loop
// watches, no thread of its own; nothing in it waits for the line. A reply is
// a line up to its carriage return.
// The port stays open from one operation to the next, so that a late reply
// is still heard; the next Open opens it afresh.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "links/link.h"
#include "links/reply_splitter.h"
#include "links/serial/serial_device.h"
#include "platform/event_loop.h"

// The most of a line that is handed on as a reply; the rest of the line is dropped.
inline constexpr std::size_t kMaxSerialReplySize = 128;
// The most that waits for a carriage return. A longer run is noise: it is
// dropped, so that the next reply is heard.
inline constexpr std::size_t kMaxSerialPendingSize = 4096;

class SerialLink : public Link {
 public:
  explicit SerialLink(EventLoop& loop) : loop_(loop) {}
  ~SerialLink() override { Close(); }
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  void SetObserver(LinkObserver* observer) override { observer_ = observer; }
  // Opens settings.serialPort afresh.
  LinkOpenError Open(const LinkSettings& settings) override;
  // The bytes as they are; returns at once. What the line does not take now
  // (flow control holding it) waits here, behind any command that waits
  // already, and goes out as the line frees. A command the line holds longer
  // than n + 1 ms for its n bytes, counted from when the line was asked for
  // its first byte, is given up, and so is every command sent after it. A
  // line that fails the write (hung up) is lost, and the loss reported from
  // the loop.
  void Send(std::span<const std::uint8_t> command) override;
  // Drops what the radio sent, and what waits to go out to it.
  void DiscardInput() override;
  void EndOperation() override {}

 private:
  void Close();
  void OnReadable();
  void OnWritable();
  void WaitForTheLine();
  void GiveUpHeldCommands();
  void DropUnsent();
  void HandOnReply(ReplyBytes reply);
  void Lose(std::error_code why);
  void LoseLater(std::error_code why);
  bool HasHungUp() const;

  EventLoop& loop_;
  LinkObserver* observer_ = nullptr;
  SerialDevice device_;
  // Declared after the device: the watches end before the descriptor closes.
  std::unique_ptr<Watch> readWatch_;
  // Lives only while a command waits for the line.
  std::unique_ptr<Watch> writeWatch_;
  // Commands the line has not taken whole yet, in the order they were sent,
  // and how much of the first one it has taken.
  std::deque<std::vector<std::uint8_t>> unsent_;
  std::size_t firstTaken_ = 0;
  // When the first waiting command is given up.
  const std::unique_ptr<Timer> writeDeadline_ = loop_.CreateTimer([this] { GiveUpHeldCommands(); });
  // Bytes read that wait for their carriage return.
  ReplySplitter splitter_{kMaxSerialReplySize, kMaxSerialPendingSize};
  // Which opening a deferred loss report belongs to.
  std::uint64_t opens_ = 0;
  // Held weakly by reports deferred to the loop: a link destroyed before they
  // run is not called.
  const std::shared_ptr<SerialLink*> self_ = std::make_shared<SerialLink*>(this);
};
