// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A made-up sysfs and /dev tree in a temporary directory, shaped like the
// kernel's and udev's, for the port listing: sys/ and dev/ side by side.

#include <filesystem>
#include <string>

#include "support/temp_files.h"

class FakeSystem {
 public:
  FakeSystem() : dir_("flash-update-ports") {}

  const std::filesystem::path& Root() const { return dir_.path(); }
  std::filesystem::path Sys() const { return Root() / "sys"; }
  std::filesystem::path Dev() const { return Root() / "dev"; }

  // A tty whose class entry links to its node under the device, as sysfs does.
  void AddTty(const std::string& name, const std::string& device, const char* uartType = nullptr) const;
  // Binds a device to a driver of a bus: .../driver -> /sys/bus/<bus>/drivers/<driver>.
  void BindDriver(const std::string& device, const std::string& bus, const std::string& driver) const;
  // A tty with no device behind it (virtual console, pseudo-terminal master).
  void AddVirtualTty(const std::string& name) const;
  // A USB device's descriptor attributes; a null string is one the device lacks.
  void AddUsbDevice(const std::string& device, const char* vendor, const char* product, const char* manufacturer,
                    const char* productName, const char* serial = nullptr) const;
  // The device node udev makes: an empty file stands for it.
  void AddDeviceNode(const std::string& tty) const;
  void AddByIdLink(const std::string& name, const std::string& tty) const;

  static void WriteFile(const std::filesystem::path& file, const std::string& text);

 private:
  TempDir dir_;
};
