// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/serial/port_description.h"

#include <string_view>

#include "base/text.h"

namespace {

struct KnownVendor {
  std::string_view id;
  std::string_view name;
};

// The makers of the usual cable chips. Some of their chips carry no
// manufacturer string (a CH340 often says only "USB Serial").
constexpr KnownVendor kKnownVendors[] = {
    {"0403", "FTDI"},
    {"067b", "Prolific"},
    {"10c4", "Silicon Labs"},
    {"1a86", "WCH"},
};

// The vendor id is compared ignoring case, so "10C4" and "10c4" both give "Silicon Labs". An id
// not in the table gives an empty name.
std::string_view VendorName(std::string_view vendorId) {
  for (const KnownVendor& vendor : kKnownVendors)
    if (EqualsIgnoreCase(vendor.id, vendorId)) return vendor.name;
  return {};
}

// An empty part is skipped, and the separator goes only between two nonempty parts, so no stray
// blank or comma appears.
void Append(std::string& text, std::string_view separator, std::string_view part) {
  if (part.empty()) return;
  if (!text.empty()) text += separator;
  text += part;
}

}  // namespace

std::string NameSerialPort(const SerialPortInfo& port) {
  const bool onUsb = !port.vendorId.empty();
  // The device's own manufacturer string wins, and the table is used only when that string is
  // empty.
  std::string maker = port.manufacturer.empty() ? std::string(VendorName(port.vendorId)) : port.manufacturer;
  std::string model = port.product;
  if (model.empty() && onUsb) model = "USB serial device";
  // Products often repeat their maker ("Silicon Labs" + "Silicon Labs CP2102").
  if (!maker.empty() && model.size() >= maker.size() &&
      EqualsIgnoreCase(std::string_view(model).substr(0, maker.size()), maker))
    maker.clear();

  std::string name;
  Append(name, " ", maker);
  Append(name, " ", model);
  // A port with no USB data and no strings, but with a driver, is still called a serial port.
  if (name.empty() && !port.driver.empty()) name = "serial port";
  if (!port.serial.empty()) name += ", serial " + port.serial;
  return name;
}

std::string DescribeSerialPort(const SerialPortInfo& port) {
  const bool onUsb = !port.vendorId.empty();
  std::string name = NameSerialPort(port);
  std::string details;
  if (onUsb) details = "usb " + port.vendorId + ":" + port.productId;
  Append(details, ", ", port.driver);
  // The parentheses appear only when there is a USB id or a driver to put in them.
  if (!details.empty()) Append(name, " ", "(" + details + ")");
  return name;
}
