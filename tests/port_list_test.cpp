// The machine's serial ports, found on a made-up sysfs and /dev tree.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "links/serial/port_list.h"

namespace fs = std::filesystem;

namespace {

// A sysfs and /dev tree in a temporary directory, shaped like the kernel's.
class FakeSystem {
 public:
  FakeSystem() {
    std::string pattern = (fs::temp_directory_path() / "flash-update-ports-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~FakeSystem() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  bool IsReady() const { return !root_.empty(); }
  fs::path Sys() const { return root_ / "sys"; }
  fs::path Dev() const { return root_ / "dev"; }

  // A tty whose class entry links to its node under the device, as sysfs does.
  void AddTty(const std::string& name, const std::string& device, const char* uartType = nullptr) {
    const fs::path deviceDir = Sys() / "devices" / device;
    const fs::path node = deviceDir / "tty" / name;
    fs::create_directories(node);
    fs::create_directories(Sys() / "class" / "tty");
    fs::create_directory_symlink(node, Sys() / "class" / "tty" / name);
    fs::create_directory_symlink(deviceDir, node / "device");
    if (uartType) WriteFile(node / "type", uartType);
  }
  // Binds a device to a driver of a bus: .../driver -> /sys/bus/<bus>/drivers/<driver>.
  void BindDriver(const std::string& device, const std::string& bus, const std::string& driver) {
    const fs::path deviceDir = Sys() / "devices" / device;
    const fs::path driverDir = Sys() / "bus" / bus / "drivers" / driver;
    fs::create_directories(deviceDir);
    fs::create_directories(driverDir);
    fs::create_directory_symlink(driverDir, deviceDir / "driver");
  }
  // A tty with no device behind it (virtual console, pseudo-terminal master).
  void AddVirtualTty(const std::string& name) {
    fs::create_directories(Sys() / "devices" / "virtual" / "tty" / name);
    fs::create_directories(Sys() / "class" / "tty");
    fs::create_directory_symlink(Sys() / "devices" / "virtual" / "tty" / name,
                                 Sys() / "class" / "tty" / name);
  }
  void AddUsbDevice(const std::string& device, const char* vendor, const char* product,
                    const char* manufacturer, const char* productName) {
    const fs::path dir = Sys() / "devices" / device;
    fs::create_directories(dir);
    WriteFile(dir / "idVendor", vendor);
    WriteFile(dir / "idProduct", product);
    if (manufacturer) WriteFile(dir / "manufacturer", manufacturer);
    if (productName) WriteFile(dir / "product", productName);
  }
  void AddByIdLink(const std::string& name, const std::string& tty) {
    const fs::path dir = Dev() / "serial" / "by-id";
    fs::create_directories(dir);
    fs::create_symlink(fs::path("../..") / tty, dir / name);
  }
  static void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text << "\n";
  }

 private:
  fs::path root_;
};

TEST(PortList, ListsDevicesMostLikelyFirstWithTheirUsbStrings) {
  FakeSystem sys;
  if (!sys.IsReady()) GTEST_SKIP() << "cannot make a temporary directory";
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/";
  sys.AddUsbDevice(usb + "1-1", "0403", "6001", "FTDI", "FT232R USB UART");
  sys.AddTty("ttyUSB0", usb + "1-1/1-1:1.0/ttyUSB0");
  sys.BindDriver(usb + "1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  sys.AddUsbDevice(usb + "1-2", "10c4", "ea60", nullptr, nullptr);  // no strings
  sys.AddTty("ttyUSB10", usb + "1-2/1-2:1.0/ttyUSB10");
  sys.BindDriver(usb + "1-2/1-2:1.0/ttyUSB10", "usb-serial", "cp210x");
  sys.AddUsbDevice(usb + "1-3", "2341", "0043", "Arduino (www.arduino.cc)", "Uno");
  sys.AddTty("ttyACM0", usb + "1-3/1-3:1.0");
  sys.BindDriver(usb + "1-3/1-3:1.0", "usb", "cdc_acm");
  sys.AddTty("ttyAMA0", "platform/fe201000.serial");
  sys.BindDriver("platform/fe201000.serial", "amba", "uart-pl011");
  // Standard UARTs as newer kernels show them: tty -> serial core port ->
  // serial core controller -> the UART's own device.
  const std::string uart = "platform/serial8250/";
  for (const char* port : {"serial8250:0/serial8250:0.0", "serial8250:0/serial8250:0.1",
                           "serial8250:0/serial8250:0.2"})
    sys.BindDriver(uart + port, "serial-base", "port");
  sys.BindDriver(uart + "serial8250:0", "serial-base", "ctrl");
  sys.BindDriver("platform/serial8250", "platform", "serial8250");
  sys.AddTty("ttyS0", uart + "serial8250:0/serial8250:0.0", "4");
  sys.AddTty("ttyS1", uart + "serial8250:0/serial8250:0.1", "0");  // no UART
  sys.AddTty("ttyS2", uart + "serial8250:0/serial8250:0.2");       // type unreadable
  for (const char* name : {"tty0", "tty1", "ptmx", "console"}) sys.AddVirtualTty(name);
  sys.AddByIdLink("usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "ttyUSB0");
  sys.AddByIdLink("usb-Gone_Adapter-if00-port0", "ttyUSB7");  // sysfs does not show it

  const std::vector<SerialPortInfo> ports = ListSerialPorts(sys.Sys().string(), sys.Dev().string());

  std::vector<std::string> paths;
  for (const SerialPortInfo& port : ports) paths.push_back(port.path);
  const auto dev = [&](const char* name) { return (sys.Dev() / name).string(); };
  EXPECT_EQ(paths, (std::vector<std::string>{dev("ttyACM0"), dev("ttyUSB0"), dev("ttyUSB7"),
                                             dev("ttyUSB10"), dev("ttyAMA0"), dev("ttyS0"),
                                             dev("ttyS2")}));
  ASSERT_EQ(ports.size(), 7u);

  struct Expected {
    std::size_t index;
    std::string byId, driver, vendor, product, manufacturer, productName;
  };
  const Expected expected[] = {
      {0, "", "cdc_acm", "2341", "0043", "Arduino (www.arduino.cc)", "Uno"},
      {1, (sys.Dev() / "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0").string(),
       "ftdi_sio", "0403", "6001", "FTDI", "FT232R USB UART"},
      {2, (sys.Dev() / "serial/by-id/usb-Gone_Adapter-if00-port0").string(), "", "", "", "", ""},
      {3, "", "cp210x", "10c4", "ea60", "", ""},
      {4, "", "uart-pl011", "", "", "", ""},
      {5, "", "serial8250", "", "", "", ""},
      {6, "", "serial8250", "", "", "", ""},
  };
  for (const Expected& e : expected) {
    const SerialPortInfo& port = ports[e.index];
    SCOPED_TRACE(port.path);
    EXPECT_EQ(port.byIdPath, e.byId);
    EXPECT_EQ(port.driver, e.driver);
    EXPECT_EQ(port.vendorId, e.vendor);
    EXPECT_EQ(port.productId, e.product);
    EXPECT_EQ(port.manufacturer, e.manufacturer);
    EXPECT_EQ(port.product, e.productName);
  }
}

TEST(PortList, MissingTreesGiveAnEmptyList) {
  EXPECT_TRUE(ListSerialPorts("/flash-update-no-sys", "/flash-update-no-dev").empty());
}

}  // namespace
