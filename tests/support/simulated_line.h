// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated radio behind a session's fake link: every command is fed to
// it, and each of its replies arrives in order after the time the radio takes
// over it, on the test loop's clock.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulated_radio.h"
#include "support/session_rig.h"

class SimulatedLine {
 public:
  SimulatedLine(SessionRig& r, const RadioConfig& config) : radio(config), rig_(r) {
    for (FakeLink* link : {&r.serial, &r.udp}) {
      link->onSend = [this](const Bytes& bytes) {
        const bool datagram = rig_.request.link.kind == LinkKind::Udp;
        std::vector<RadioReply> replies;
        if (datagram) {
          if (auto reply = radio.ReceiveDatagram(bytes)) replies.push_back(*reply);
        } else {
          replies = radio.ReceiveStream(bytes);
        }
        for (const RadioReply& reply : replies) {
          const std::string text(reinterpret_cast<const char*>(reply.bytes.data()), reply.bytes.size());
          lastDue_ = std::max(lastDue_, rig_.loop.NowMs() + reply.delayMs);
          // Line noise goes just before the reply: on a serial line in the
          // same read, over UDP as a datagram of its own.
          if (!reply.noiseBefore.empty()) {
            const std::string noise(reply.noiseBefore.begin(), reply.noiseBefore.end());
            if (datagram) {
              rig_.loop.At(lastDue_, [this, noise] { rig_.Link().Deliver(noise); });
            } else {
              rig_.loop.At(lastDue_, [this, bytes = noise + text] { rig_.Link().DeliverRaw(bytes); });
              continue;
            }
          }
          rig_.loop.At(lastDue_, [this, text] { rig_.Link().Deliver(text); });
          ++replies_;
          const std::optional<std::int64_t> copy = copyAfterMs            ? copyAfterMs
                                                   : replies_ == copyNth_ ? std::optional(copyNthAfterMs_)
                                                                          : std::nullopt;
          if (copy) rig_.loop.At(lastDue_ + *copy, [this, text] { rig_.Link().Deliver(text); });
        }
      };
    }
  }
  ~SimulatedLine() {
    rig_.serial.onSend = nullptr;
    rig_.udp.onSend = nullptr;
  }

  // Runs an operation on a file until it ends; its outcome in words, or ""
  // when it was refused or did not end.
  std::string Run(const std::string& fileName, std::string_view content, Mode mode) {
    const std::size_t before = rig_.seen.results.size();
    if (!rig_.Start(fileName, content, mode)) return "";
    if (!rig_.loop.RunUntil([&] { return rig_.seen.results.size() > before; })) return "";
    return Describe(rig_.seen.results.back());
  }

  std::vector<std::uint8_t> FlashBytes(int slot, std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(radio.Image(slot).Read(address + static_cast<std::uint32_t>(i)));
    return out;
  }

  // The nth answer of the radio (counting from 1) goes twice, the copy
  // afterMs later.
  void CopyAnswer(int nth, std::int64_t afterMs) {
    copyNth_ = nth;
    copyNthAfterMs_ = afterMs;
  }

  SimulatedRadio radio;
  // A line that delivers every answer twice, the copy this much later.
  std::optional<std::int64_t> copyAfterMs;

 private:
  SessionRig& rig_;
  std::int64_t lastDue_ = 0;
  int replies_ = 0;
  int copyNth_ = 0;
  std::int64_t copyNthAfterMs_ = 0;
};
