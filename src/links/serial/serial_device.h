// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's serial device, opened the way the radio needs its line: held by
// this program alone, non-blocking, raw 57600 baud 8N1 with RTS/CTS
// handshake, DTR and RTS on, both queues empty, and low latency asked of a
// USB adapter.

#include <string>
#include <system_error>

#include "base/unique_fd.h"

class SerialDevice {
 public:
  // The device at path (a resolved name, see ResolvePortName). On failure
  // error holds the errno of the step that failed (EBUSY when another
  // program holds the port) and the device returned is closed.
  static SerialDevice Open(const std::string& path, std::error_code& error);

  SerialDevice() = default;
  ~SerialDevice() { Close(); }
  SerialDevice(SerialDevice&&) noexcept = default;
  SerialDevice& operator=(SerialDevice&& other) noexcept;

  bool IsOpen() const { return static_cast<bool>(fd_); }
  int Fd() const { return fd_.Get(); }
  void Close();

 private:
  explicit SerialDevice(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};
