// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_system.h"

#include <fstream>

namespace fs = std::filesystem;

// Builds sys/devices/<device>/tty/<name> with its device link pointing back to the device
// directory. Because create_directory_symlink fails on an existing path, the same name cannot be
// added twice.
void FakeSystem::AddTty(const std::string& name, const std::string& device, const char* uartType) const {
  const fs::path deviceDir = Sys() / "devices" / device;
  const fs::path node = deviceDir / "tty" / name;
  fs::create_directories(node);
  if (uartType) WriteFile(node / "type", uartType);
  fs::create_directory_symlink(deviceDir, node / "device");
  // Last, so that a program looking meanwhile sees the tty whole or not at all.
  fs::create_directories(Sys() / "class" / "tty");
  // The class entry links to the node by the path as built, not by a relative path.
  fs::create_directory_symlink(node, Sys() / "class" / "tty" / name);
}

// Both directories are created if missing, so this can run before or after AddTty or AddUsbDevice
// for the same device.
void FakeSystem::BindDriver(const std::string& device, const std::string& bus, const std::string& driver) const {
  const fs::path deviceDir = Sys() / "devices" / device;
  const fs::path driverDir = Sys() / "bus" / bus / "drivers" / driver;
  fs::create_directories(deviceDir);
  fs::create_directories(driverDir);
  fs::create_directory_symlink(driverDir, deviceDir / "driver");
}

void FakeSystem::AddVirtualTty(const std::string& name) const {
  fs::create_directories(Sys() / "devices" / "virtual" / "tty" / name);
  fs::create_directories(Sys() / "class" / "tty");
  // Unlike AddTty, this writes no device link and no type attribute.
  fs::create_directory_symlink(Sys() / "devices" / "virtual" / "tty" / name, Sys() / "class" / "tty" / name);
}

void FakeSystem::AddUsbDevice(const std::string& device, const char* vendor, const char* product,
                              const char* manufacturer, const char* productName, const char* serial) const {
  const fs::path dir = Sys() / "devices" / device;
  fs::create_directories(dir);
  // The vendor and product IDs are always written; a null optional attribute leaves that file out.
  WriteFile(dir / "idVendor", vendor);
  WriteFile(dir / "idProduct", product);
  if (manufacturer) WriteFile(dir / "manufacturer", manufacturer);
  if (productName) WriteFile(dir / "product", productName);
  if (serial) WriteFile(dir / "serial", serial);
}

void FakeSystem::AddDeviceNode(const std::string& tty) const {
  fs::create_directories(Dev());
  WriteFile(Dev() / tty, "");
}

void FakeSystem::AddByIdLink(const std::string& name, const std::string& tty) const {
  const fs::path dir = Dev() / "serial" / "by-id";
  fs::create_directories(dir);
  // From dev/serial/by-id, "../../<tty>" resolves to dev/<tty>. The link is made even when that
  // node does not exist.
  fs::create_symlink(fs::path("../..") / tty, dir / name);
}

// Replaces any existing file and ends the text with a line feed, so "0403" is stored as "0403\n".
void FakeSystem::WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
