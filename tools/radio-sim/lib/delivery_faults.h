// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Faults of the way replies reach the program rather than of what the radio
// answers: how they are cut into writes or datagrams, and in what order.
// The radio knows nothing of them; the reply queue plays them.

// Every "every N" count is off at 0 and counts the replies handed to the
// queue, line noise not included.
struct DeliveryFaults {
  // Every reply that ends in CR ends in CR LF, the LF a write (a datagram)
  // of its own, as a radio whose firmware sends it separately.
  bool crlf = false;
  // The Nth reply waits for the next and both go out in one write.
  unsigned glueEvery = 0;
  // The Nth reply goes out twice.
  unsigned duplicateEvery = 0;
  // The Nth reply is overtaken by the next one (datagrams only).
  unsigned swapEvery = 0;

  bool operator==(const DeliveryFaults&) const = default;
};
