// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/text.h"
#include "settings/ini_file.h"

namespace {

// IniFile matches section names without regard to case; SaveSettings adds a missing section with
// exactly this spelling.
constexpr const char* kSerialSection = "SERIAL INTERFACE";
constexpr const char* kEthernetSection = "ETHERNET INTERFACE";
constexpr const char* kActiveSection = "ACTIVE INTERFACE";
// Values were always read into a buffer of 40 characters. The port is read
// whole: a device path such as a /dev/serial/by-id/ name is longer, and cut
// it names no device at all.
constexpr std::size_t kMaxValueLength = 39;

// Cut shortens a value to kMaxValueLength characters; Whole leaves it as the file has it.
enum class Length { Cut, Whole };

std::string ReadValue(const IniFile& ini, const char* section, const char* key, const std::string& fallback,
                      Length length = Length::Cut) {
  // The fallback applies only when the key is absent: a key present with an empty value reads as
  // empty.
  std::string value = ini.GetValue(section, key).value_or(fallback);
  // A 45-character value keeps its first 39 characters.
  if (length == Length::Cut && value.size() > kMaxValueLength) value.resize(kMaxValueLength);
  return value;
}

}  // namespace

// Only the fields a link needs are copied: stopOnErrors and verifyAfterUpdate stay out.
LinkSettings Settings::Link() const {
  LinkSettings link;
  link.kind = activeInterface;
  link.serialPort = comPort;
  link.ipAddress = ipAddress;
  link.udpPort = udpPort;
  link.passcode = passcode;
  return link;
}

bool Settings::operator==(const Settings& other) const {
  return comPort == other.comPort && stopOnErrors == other.stopOnErrors && ipAddress == other.ipAddress &&
         udpPort == other.udpPort && passcode == other.passcode && activeInterface == other.activeInterface &&
         verifyAfterUpdate == other.verifyAfterUpdate;
}

std::error_code LoadSettings(const std::filesystem::path& path, Settings& settings) {
  IniFile ini;
  std::error_code error;
  if (!path.empty()) error = ini.Load(path.string());
  // With no file, ini holds no lines, so every field below takes its fallback. After any other
  // load error the fallbacks apply too, and that error is still returned.
  if (error == std::errc::no_such_file_or_directory) error.clear();
  const Settings d;
  // Numeric defaults go through "%d" so that they are parsed by the same path as a value read from
  // the file.
  const auto number = [](std::int32_t value) { return Format("%d", value); };
  Settings& s = settings;
  s.comPort = ReadValue(ini, kSerialSection, "COMPORT", d.comPort, Length::Whole);
  s.stopOnErrors = DecimalOrZero(ReadValue(ini, kSerialSection, "STOP ON ERRORS", number(d.stopOnErrors)));
  // Only a plain 0 turns the read-back off; a value mistyped by hand keeps it.
  s.verifyAfterUpdate = TrimBlanks(ReadValue(ini, kSerialSection, "VERIFY AFTER UPDATE", "1")) != "0";
  s.ipAddress = ReadValue(ini, kEthernetSection, "IP ADDRESS", d.ipAddress);
  s.udpPort = DecimalOrZero(ReadValue(ini, kEthernetSection, "UDP PORT", number(d.udpPort)));
  s.passcode = DecimalOrZero(ReadValue(ini, kEthernetSection, "PASSCODE", number(d.passcode)));
  const bool ethernet = DecimalOrZero(ReadValue(ini, kActiveSection, "ETHERNET", "0")) != 0;
  // ETHERNET=1, SERIAL=1 gives Serial, and so does ETHERNET=0, SERIAL=0. Only ETHERNET nonzero
  // with SERIAL 0 selects Udp.
  const bool serial = DecimalOrZero(ReadValue(ini, kActiveSection, "SERIAL", "1")) != 0;
  // Exactly one interface is active; serial wins.
  s.activeInterface = ethernet && !serial ? LinkKind::Udp : LinkKind::Serial;
  return error;
}

std::error_code SaveSettings(const std::filesystem::path& path, const Settings& settings) {
  // An empty path, from having no working directory, touches nothing on disk.
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  IniFile ini;
  // A file that is there but cannot be read is left alone rather than
  // replaced by our eight keys without the user's other lines.
  if (const std::error_code error = ini.Load(path.string()); error && error != std::errc::no_such_file_or_directory)
    return error;
  const Settings& s = settings;
  // ETHERNET and SERIAL are always written as opposite 1/0 values, so LoadSettings reads back the
  // same interface.
  const bool ethernet = s.activeInterface == LinkKind::Udp;
  ini.SetValue(kSerialSection, "COMPORT", s.comPort);
  ini.SetValue(kSerialSection, "STOP ON ERRORS", Format("%d", s.stopOnErrors));
  ini.SetValue(kSerialSection, "VERIFY AFTER UPDATE", s.verifyAfterUpdate ? "1" : "0");
  ini.SetValue(kEthernetSection, "IP ADDRESS", s.ipAddress);
  ini.SetValue(kEthernetSection, "UDP PORT", Format("%d", s.udpPort));
  ini.SetValue(kEthernetSection, "PASSCODE", Format("%d", s.passcode));
  ini.SetValue(kActiveSection, "ETHERNET", Format("%d", ethernet ? 1 : 0));
  ini.SetValue(kActiveSection, "SERIAL", Format("%d", ethernet ? 0 : 1));
  // Save renames a complete temporary file over path, so a failure leaves the old file whole.
  return ini.Save(path.string());
}

std::filesystem::path SettingsFilePath(std::string_view workingDirectory) {
  if (workingDirectory.empty()) return {};
  std::string path(workingDirectory);
  // At the root, "/" already ends in a slash, so the result is "/update.ini". "/home/u" becomes
  // "/home/u/update.ini".
  if (path.back() != '/') path += '/';
  return path + "update.ini";
}

std::filesystem::path CurrentSettingsFilePath() {
  std::vector<char> buffer(256);
  // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles: 256, 512, 1024
  // and so on. Any other failure yields an empty path.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return SettingsFilePath(buffer.data());
}
