// SPDX-License-Identifier: GPL-3.0-or-later
// Port names as settings and the command line give them, and the device
// paths they stand for.

#include <gtest/gtest.h>

#include <filesystem>

#include "links/serial/port_names.h"
#include "support/temp_files.h"

namespace {

TEST(PortNames, NamesResolveToDevicePaths) {
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"com3", "/dev/ttyS2"},
      {"Com10", "/dev/ttyS9"},
      {"COM0", "/dev/COM0"},  // COM ports count from 1
      {"COM", "/dev/COM"},
      {"COM1x", "/dev/COM1x"},
      {"COM-1", "/dev/COM-1"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
      {"/dev/pts/3", "/dev/pts/3"},
      {"/tmp/radio", "/tmp/radio"},
      // Only a name that starts from the working directory is taken from there.
      {"./radio", "./radio"},
      {"../x", "../x"},
      {"./", "./"},
      {".radio", "/dev/.radio"},
      {"..radio", "/dev/..radio"},
      {"pts/3", "/dev/pts/3"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePortName(c.name), c.path) << c.name;
}

// One radio named twice is one port, by whichever names: they are
// compared as the devices they open. Names of nothing compare as names.
TEST(PortNames, TwoNamesOfOneDeviceAreOnePort) {
  const TempDir dir;
  const std::string device = dir / "device";
  dir.Write("device", "");
  std::filesystem::create_symlink(device, dir / "by-id-link");
  std::filesystem::create_symlink("/dev/null", dir / "null-link");
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {device, dir / "by-id-link", true},
      {dir / "null-link", "/dev/null", true},
      {"null", "/dev/null", true},
      {"COM1", "/dev/ttyS0", true},
      {device, "/dev/null", false},
      {dir / "missing", dir / "missing", true},
      {dir / "missing", dir / "other-missing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NameTheSamePort(c.a, c.b), c.same) << c.a << " and " << c.b;
}

}  // namespace
