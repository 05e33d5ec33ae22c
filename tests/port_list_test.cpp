// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's serial ports, found on a made-up sysfs and /dev tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "links/serial/port_description.h"
#include "links/serial/port_list.h"
#include "support/fake_system.h"

namespace {

TEST(PortList, ListsDevicesMostLikelyFirstWithTheirUsbStringsAndDescriptions) {
  const FakeSystem sys;
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/";
  // Each USB device gets a tty under its interface, bound to a usb-serial driver; the expected
  // list later shows those drivers, not the bus names, as each port's driver.
  sys.AddUsbDevice(usb + "1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI");
  sys.AddTty("ttyUSB0", usb + "1-1/1-1:1.0/ttyUSB0");
  sys.BindDriver(usb + "1-1/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  // With no manufacturer or product string, the description falls back on a name for vendor 10c4
  // ("Silicon Labs USB serial device") and the fields stay empty.
  sys.AddUsbDevice(usb + "1-2", "10c4", "ea60", nullptr, nullptr);  // no strings
  sys.AddTty("ttyUSB10", usb + "1-2/1-2:1.0/ttyUSB10");
  sys.BindDriver(usb + "1-2/1-2:1.0/ttyUSB10", "usb-serial", "cp210x");
  // The strings are the device's own, escape sequences and all.
  sys.AddUsbDevice(usb + "1-3", "2341", "0043", "Arduino (www.arduino.cc)", "Uno\x1b[2J", "85736\r31");
  // Unlike the ttyUSB ports, this tty sits straight under the interface, whose cdc_acm driver is
  // on the usb bus.
  sys.AddTty("ttyACM0", usb + "1-3/1-3:1.0");
  sys.BindDriver(usb + "1-3/1-3:1.0", "usb", "cdc_acm");
  sys.AddTty("ttyAMA0", "platform/fe201000.serial");
  sys.BindDriver("platform/fe201000.serial", "amba", "uart-pl011");
  // Standard UARTs as newer kernels show them: tty -> serial core port ->
  // serial core controller -> the UART's own device.
  const std::string uart = "platform/serial8250/";
  // Each tty's serial core port and controller carry serial-base drivers; the expected driver for
  // ttyS0 and ttyS2 is serial8250, from the UART's own device further up.
  for (const char* port : {"serial8250:0/serial8250:0.0", "serial8250:0/serial8250:0.1", "serial8250:0/serial8250:0.2"})
    sys.BindDriver(uart + port, "serial-base", "port");
  sys.BindDriver(uart + "serial8250:0", "serial-base", "ctrl");
  sys.BindDriver("platform/serial8250", "platform", "serial8250");
  // The third argument is the port type: ttyS1 with "0" is left out of the list, while ttyS2,
  // whose type cannot be read, is kept.
  sys.AddTty("ttyS0", uart + "serial8250:0/serial8250:0.0", "4");
  sys.AddTty("ttyS1", uart + "serial8250:0/serial8250:0.1", "0");  // no UART
  sys.AddTty("ttyS2", uart + "serial8250:0/serial8250:0.2");       // type unreadable
  // None of these appear in the list.
  for (const char* name : {"tty0", "tty1", "ptmx", "console"}) sys.AddVirtualTty(name);
  sys.AddByIdLink("usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "ttyUSB0");
  // The list still holds ttyUSB7 through this link, with its by-id path and every other field
  // empty.
  sys.AddByIdLink("usb-Gone_Adapter-if00-port0", "ttyUSB7");  // sysfs does not show it

  // Both roots are passed as strings, so the test never touches the real /sys or /dev.
  const std::vector<SerialPortInfo> ports = ListSerialPorts(sys.Sys().string(), sys.Dev().string());

  std::vector<std::string> paths;
  paths.reserve(ports.size());
  for (const SerialPortInfo& port : ports) paths.push_back(port.path);
  const auto dev = [&](const char* name) { return (sys.Dev() / name).string(); };
  // ACM ports come first and ttyUSB7 precedes ttyUSB10, so the number after the name is compared
  // as a number, not as text.
  EXPECT_EQ(paths, (std::vector<std::string>{dev("ttyACM0"), dev("ttyUSB0"), dev("ttyUSB7"), dev("ttyUSB10"),
                                             dev("ttyAMA0"), dev("ttyS0"), dev("ttyS2")}));
  // Stops the test before the loop below indexes ports past the end of a short list.
  ASSERT_EQ(ports.size(), 7u);

  struct Expected {
    std::size_t index;
    std::string byId, driver, vendor, product, manufacturer, productName, serial, description;
  };
  // Control characters in descriptor strings come back as \xHH in capitals: ESC becomes \x1B and
  // CR becomes \x0D.
  const Expected expected[] = {
      {0, "", "cdc_acm", "2341", "0043", "Arduino (www.arduino.cc)", "Uno\\x1B[2J", "85736\\x0D31",
       "Arduino (www.arduino.cc) Uno\\x1B[2J, serial 85736\\x0D31 (usb 2341:0043, cdc_acm)"},
      {1, (sys.Dev() / "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0").string(), "ftdi_sio", "0403", "6001",
       "FTDI", "FT232R USB UART", "A50285BI", "FTDI FT232R USB UART, serial A50285BI (usb 0403:6001, ftdi_sio)"},
      {2, (sys.Dev() / "serial/by-id/usb-Gone_Adapter-if00-port0").string(), "", "", "", "", "", "", ""},
      {3, "", "cp210x", "10c4", "ea60", "", "", "", "Silicon Labs USB serial device (usb 10c4:ea60, cp210x)"},
      {4, "", "uart-pl011", "", "", "", "", "", "serial port (uart-pl011)"},
      {5, "", "serial8250", "", "", "", "", "", "serial port (serial8250)"},
      {6, "", "serial8250", "", "", "", "", "", "serial port (serial8250)"},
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
    EXPECT_EQ(port.serial, e.serial);
    EXPECT_EQ(DescribeSerialPort(port), e.description);
  }
}

// Trees that do not exist give no ports rather than an error.
TEST(PortList, MissingTreesGiveAnEmptyList) {
  EXPECT_TRUE(ListSerialPorts("/flash-update-no-sys", "/flash-update-no-dev").empty());
}

// What the descriptor strings of the usual cable chips make of a port.
TEST(PortDescription, NamesMakerModelAndSerial) {
  struct Case {
    const char* name;
    SerialPortInfo port;
    std::string description;
  };
  // Builds a USB port whose path is fixed; the path never shows in a description.
  const auto usb = [](const char* vendor, const char* product, const char* manufacturer, const char* model,
                      const char* serial, const char* driver) {
    SerialPortInfo port;
    port.path = "/dev/ttyUSB0";
    port.vendorId = vendor;
    port.productId = product;
    port.manufacturer = manufacturer;
    port.product = model;
    port.serial = serial;
    port.driver = driver;
    return port;
  };
  // Expected results: a manufacturer the product already starts with (ignoring case) is dropped,
  // vendor ids match in either case, and the driver is left out of the details when empty.
  const Case cases[] = {
      {"every string", usb("0403", "6001", "FTDI", "FT232R USB UART", "A50285BI", "ftdi_sio"),
       "FTDI FT232R USB UART, serial A50285BI (usb 0403:6001, ftdi_sio)"},
      {"maker repeated in the product", usb("10c4", "ea60", "Silicon Labs", "silicon labs CP2102", "0001", "cp210x"),
       "silicon labs CP2102, serial 0001 (usb 10c4:ea60, cp210x)"},
      {"no manufacturer, a known vendor", usb("1a86", "7523", "", "USB Serial", "", "ch341"),
       "WCH USB Serial (usb 1a86:7523, ch341)"},
      {"vendor id in capitals", usb("067B", "2303", "", "", "", "pl2303"),
       "Prolific USB serial device (usb 067B:2303, pl2303)"},
      {"no strings, an unknown vendor", usb("1234", "5678", "", "", "", ""), "USB serial device (usb 1234:5678)"},
      {"manufacturer only", usb("1234", "5678", "Acme", "", "X1", "ftdi_sio"),
       "Acme USB serial device, serial X1 (usb 1234:5678, ftdi_sio)"},
      {"built-in UART", SerialPortInfo{"/dev/ttyS0", "", "serial8250", "", "", "", "", ""}, "serial port (serial8250)"},
      {"nothing known", SerialPortInfo{"/dev/ttyUSB7", "/dev/serial/by-id/usb-x", "", "", "", "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For "nothing known" the description is empty, find returns npos, and the name checked below
    // is empty too.
    EXPECT_EQ(DescribeSerialPort(c.port), c.description);
    // The name is the description without its details.
    EXPECT_EQ(NameSerialPort(c.port), c.description.substr(0, c.description.find(" (")));
  }
}

}  // namespace
