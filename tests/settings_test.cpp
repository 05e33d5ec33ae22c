// SPDX-License-Identifier: GPL-3.0-or-later
// "update.ini": reading it into the communication settings, writing them back,
// and the ini layer underneath.

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

#include <filesystem>

#include "settings/ini_file.h"
#include "settings/settings.h"
#include "support/temp_files.h"

namespace {

// Fixture with a temporary directory for "update.ini". Read fills every field with a value that
// differs from the defaults before loading, so every field the tests compare must have been set by
// LoadSettings.
struct SettingsTest : ::testing::Test {
  std::string IniPath() const { return dir / "update.ini"; }
  Settings Read() {
    Settings s;
    s.comPort = s.ipAddress = "X";
    s.udpPort = s.passcode = s.stopOnErrors = -1;
    s.activeInterface = LinkKind::Udp;  // every field is read
    // LoadSettings' result converts to false when there was no error, and SaveSettings' result in
    // Write is checked the same way.
    EXPECT_FALSE(LoadSettings(IniPath(), s));
    return s;
  }
  void Write(const Settings& s) { EXPECT_FALSE(SaveSettings(IniPath(), s)); }
  TempDir dir;
};

struct ReadCase {
  const char* name;
  // With no file, the case deletes any "update.ini" and writes none.
  std::optional<std::string> file;  // none: no "update.ini" at all
  Settings expected;
};

constexpr const char* kByIdPort = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// Builds default settings and applies one change, so each table row names only the fields that
// differ from the defaults.
Settings With(void (*change)(Settings&)) {
  Settings c;
  change(c);
  return c;
}

TEST_F(SettingsTest, ReadGivesTheRecord) {
  // 45 characters, longer than the 39 characters a value is cut to.
  const std::string longAddress(45, '7');
  const ReadCase cases[] = {
      {"no file: defaults, every answer checked", std::nullopt, Settings{}},
      {"no STOP ON ERRORS key: every answer checked", "[SERIAL INTERFACE]\nCOMPORT=COM2\n",
       With([](Settings& c) { c.comPort = "COM2", c.stopOnErrors = 0; })},
      {"STOP ON ERRORS 1 stays 1", "[SERIAL INTERFACE]\nSTOP ON ERRORS=1\n",
       With([](Settings& c) { c.stopOnErrors = 1; })},
      {"no interface active: serial wins", "[ACTIVE INTERFACE]\nSERIAL=0\nETHERNET=0\n", Settings{}},
      {"both active: serial wins", "[ACTIVE INTERFACE]\nSERIAL=1\nETHERNET=1\n", Settings{}},
      {"any non-zero value activates", "[ACTIVE INTERFACE]\nSERIAL=0\nETHERNET=5\n",
       With([](Settings& c) { c.activeInterface = LinkKind::Udp; })},
      {"STOP ON ERRORS 2 stays 2", "[SERIAL INTERFACE]\nSTOP ON ERRORS=2\n",
       With([](Settings& c) { c.stopOnErrors = 2; })},
      {"a port that is no number reads 0", "[ETHERNET INTERFACE]\nUDP PORT=abc\n",
       With([](Settings& c) { c.udpPort = 0; })},
      {"a value is cut to 39 characters", "[ETHERNET INTERFACE]\nIP ADDRESS=" + longAddress + "\n",
       With([](Settings& c) { c.ipAddress = std::string(39, '7'); })},
      // A by-id name cut to 39 characters names no device.
      {"the port is read whole", "[SERIAL INTERFACE]\nCOMPORT=" + std::string(kByIdPort) + "\n",
       With([](Settings& c) { c.comPort = kByIdPort; })},
      {"a byte-order mark in front is passed over",
       "\xEF\xBB\xBF[SERIAL INTERFACE]\r\nCOMPORT=COM4\r\nSTOP ON ERRORS=0\r\n",
       With([](Settings& c) { c.comPort = "COM4", c.stopOnErrors = 0; })},
      {"names match in any case; numbers as atoi reads them",
       "[serial interface]\ncomport=COM7\nStop On Errors=0\n"
       "[Ethernet Interface]\nudp port=  +5000x\nPasscode=70000\nip address=10.0.0.9\n",
       With([](Settings& c) {
         // Numbers follow atoi: leading blanks and a sign are skipped and reading stops at the
         // first non-digit, so "  +5000x" gives 5000.
         c.comPort = "COM7", c.stopOnErrors = 0, c.udpPort = 5000, c.passcode = 70000, c.ipAddress = "10.0.0.9";
       })},
      // Only a plain 0 turns the read-back off: a mistyped value keeps it.
      {"VERIFY AFTER UPDATE 0 turns it off", "[SERIAL INTERFACE]\nVERIFY AFTER UPDATE= 0 \n",
       With([](Settings& c) { c.verifyAfterUpdate = false; })},
      {"VERIFY AFTER UPDATE that is no number keeps it on", "[SERIAL INTERFACE]\nVERIFY AFTER UPDATE=no\n", Settings{}},
      {"a key in another section is not seen", "[ETHERNET INTERFACE]\nCOMPORT=COM9\n[SERIAL INTERFACE]\nUDP PORT=1\n",
       Settings{}},
  };
  // Every field is compared separately, so a failure names the field that differs.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed before each case, so a case without a file really has none.
    std::filesystem::remove(IniPath());
    if (c.file) dir.Write("update.ini", *c.file);
    const Settings got = Read();
    EXPECT_EQ(got.comPort, c.expected.comPort);
    EXPECT_EQ(got.ipAddress, c.expected.ipAddress);
    EXPECT_EQ(got.udpPort, c.expected.udpPort);
    EXPECT_EQ(got.passcode, c.expected.passcode);
    EXPECT_EQ(got.activeInterface, c.expected.activeInterface);
    EXPECT_EQ(got.stopOnErrors, c.expected.stopOnErrors);
    EXPECT_EQ(got.verifyAfterUpdate, c.expected.verifyAfterUpdate);
  }
}

TEST_F(SettingsTest, NoFileWritesAllEightKeysInTableOrder) {
  // Reading with no file gives the defaults, and writing them creates the file from nothing, with
  // each section and key in the order shown.
  Write(Read());
  EXPECT_EQ(ReadFileBytes(IniPath()),
            "[SERIAL INTERFACE]\n"
            "COMPORT=COM1\n"
            "STOP ON ERRORS=0\n"
            "VERIFY AFTER UPDATE=1\n"
            "[ETHERNET INTERFACE]\n"
            "IP ADDRESS=192.168.1.123\n"
            "UDP PORT=49152\n"
            "PASSCODE=0\n"
            "[ACTIVE INTERFACE]\n"
            "ETHERNET=0\n"
            "SERIAL=1\n");
}

TEST_F(SettingsTest, ValuesAsReadAreWrittenBack) {
  // ETHERNET=5 is read as active and written back as 1, while STOP ON ERRORS=2 is written back as
  // 2.
  dir.Write("update.ini", "[SERIAL INTERFACE]\nSTOP ON ERRORS=2\n[ACTIVE INTERFACE]\nSERIAL=0\nETHERNET=5\n");
  Write(Read());
  IniFile ini;
  ASSERT_FALSE(ini.Load(IniPath()));
  EXPECT_EQ(ini.GetValue("SERIAL INTERFACE", "STOP ON ERRORS"), "2");
  EXPECT_EQ(ini.GetValue("ACTIVE INTERFACE", "ETHERNET"), "1");
  EXPECT_EQ(ini.GetValue("ACTIVE INTERFACE", "SERIAL"), "0");
}

// A user who edited the file by hand keeps comments, unknown keys and
// sections, blank lines and line ends; only the values change, in place, and
// missing keys join their section.
TEST_F(SettingsTest, HandEditedFileKeepsEverythingElse) {
  dir.Write("update.ini",
            "; radio shack bench\r\n"
            "[Serial Interface]\r\n"
            "comport = COM3\r\n"
            "; the old adapter\r\n"
            "BAUD=9600\r\n"
            "\r\n"
            "[ETHERNET INTERFACE]\r\n"
            "IP ADDRESS=10.0.0.7\r\n"
            "\r\n"
            "[EXTRA]\r\n"
            "colour=blue");
  Settings settings = Read();
  EXPECT_EQ(settings.comPort, "COM3");
  settings.comPort = "COM4";
  Write(settings);
  // The key keeps its spelling but loses the blanks around "=". Missing keys follow the last key
  // of their section and come before its blank line, the unended last line gets CR LF, and the
  // missing section is added at the end with the file's line end.
  EXPECT_EQ(ReadFileBytes(IniPath()),
            "; radio shack bench\r\n"
            "[Serial Interface]\r\n"
            "comport=COM4\r\n"
            "; the old adapter\r\n"
            "BAUD=9600\r\n"
            "STOP ON ERRORS=0\r\n"
            "VERIFY AFTER UPDATE=1\r\n"
            "\r\n"
            "[ETHERNET INTERFACE]\r\n"
            "IP ADDRESS=10.0.0.7\r\n"
            "UDP PORT=49152\r\n"
            "PASSCODE=0\r\n"
            "\r\n"
            "[EXTRA]\r\n"
            "colour=blue\r\n"
            "[ACTIVE INTERFACE]\r\n"
            "ETHERNET=0\r\n"
            "SERIAL=1\r\n");
}

// What is read is what a write gives back on the next read.
TEST_F(SettingsTest, ValuesReadSurviveAWrite) {
  const struct {
    const char* name;
    std::string file;
    // Pointer to the string member of Settings that the case checks.
    std::string Settings::*field;
    std::string value;  // as read
  } cases[] = {
      {"keys added after a last line ended by a lone CR", "[SERIAL INTERFACE]\r\nCOMPORT=COM3\r", &Settings::comPort,
       "COM3"},
      {"quoted twice", "[SERIAL INTERFACE]\nCOMPORT=\"'COM3'\"\n", &Settings::comPort, "'COM3'"},
      {"in single quotes", "[SERIAL INTERFACE]\nCOMPORT='COM3'\n", &Settings::comPort, "COM3"},
      {"a port of any length", "[SERIAL INTERFACE]\nCOMPORT=" + std::string(300, 'p') + "\n", &Settings::comPort,
       std::string(300, 'p')},
      {"cut where a blank ends it", "[ETHERNET INTERFACE]\nIP ADDRESS=" + std::string(38, 'x') + " yz\n",
       &Settings::ipAddress, std::string(38, 'x') + " "},
      {"cut where a quote ends it", "[ETHERNET INTERFACE]\nIP ADDRESS='" + std::string(37, 'x') + "'yz\n",
       &Settings::ipAddress, "'" + std::string(37, 'x') + "'"},
  };
  // Each case reads, writes what it read, and reads again; the second read must give the same
  // value as the first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("update.ini", c.file);
    const Settings read = Read();
    EXPECT_EQ(read.*c.field, c.value);
    Write(read);
    EXPECT_EQ(Read().*c.field, c.value);
  }
}

// A file saved with a byte-order mark keeps it, once, in front.
TEST_F(SettingsTest, ByteOrderMarkStaysInFront) {
  dir.Write("update.ini", "\xEF\xBB\xBF[SERIAL INTERFACE]\nCOMPORT=COM4\n");
  Settings settings = Read();
  settings.comPort = "COM5";
  Write(settings);
  // A second read and write must not add a second mark.
  Write(Read());
  const std::string written = ReadFileBytes(IniPath());
  // 35 bytes cover the 3-byte mark, the 19-byte section line and the 13-byte key line.
  EXPECT_EQ(written.substr(0, 35), "\xEF\xBB\xBF[SERIAL INTERFACE]\nCOMPORT=COM5\n") << written;
  // Searching from position 1 finds any mark after the first one.
  EXPECT_EQ(written.find("\xEF\xBB\xBF", 1), std::string::npos) << written;
}

TEST_F(SettingsTest, CrashBeforeRenameLeavesTheOldFileWhole) {
  const std::string old = "[SERIAL INTERFACE]\nCOMPORT=COM2\n";
  dir.Write("update.ini", old);
  IniFile ini;
  ASSERT_FALSE(ini.Load(IniPath()));
  ini.SetValue("SERIAL INTERFACE", "COMPORT", "COM5");
  ini.SetValue("ETHERNET INTERFACE", "UDP PORT", "1");
  // With the callback answering false, Save stops before the rename, as a crash there would. It
  // reports an error and must leave the old file as it was.
  EXPECT_TRUE(ini.Save(IniPath(), [] { return false; }));
  EXPECT_EQ(ReadFileBytes(IniPath()), old);

  // Saving without the callback then succeeds and replaces the file.
  ASSERT_FALSE(ini.Save(IniPath()));
  IniFile saved;
  ASSERT_FALSE(saved.Load(IniPath()));
  // Looked up in lower case, which works because names match in any case.
  EXPECT_EQ(saved.GetValue("serial interface", "comport"), "COM5");
}

TEST(SettingsFilePath, FollowsTheWorkingDirectory) {
  EXPECT_EQ(SettingsFilePath("/"), "/update.ini");
  EXPECT_EQ(SettingsFilePath("/home/op"), "/home/op/update.ini");
  EXPECT_EQ(SettingsFilePath(""), "");                    // no working directory: nothing read or written
  const std::string deep = "/" + std::string(4000, 'd');  // longer than any fixed buffer
  EXPECT_EQ(SettingsFilePath(deep), deep + "/update.ini");
}

// A file that is no settings file is not read (the defaults stand, and the
// caller is told why), and it is never replaced.
TEST_F(SettingsTest, FileThatIsNoSettingsFileIsNeitherReadNorReplaced) {
  // Just over 70000 bytes, which LoadSettings refuses as too large although the start is valid.
  const std::string big = "[SERIAL INTERFACE]\nCOMPORT=COM9\n;" + std::string(70000, 'x') + "\n";
  dir.Write("big.ini", big);
  std::filesystem::create_directory(dir.path() / "folder.ini");
  // Saved as "Unicode" by an editor: every other byte is zero.
  const std::string utf16("\xFF\xFE[\0S\0]\0", 8);
  dir.Write("utf16.ini", utf16);
  const struct {
    std::string path;
    std::errc error;
  } cases[] = {
      {dir / "big.ini", std::errc::file_too_large},
      {dir / "folder.ini", std::errc::is_a_directory},
      {"/dev/zero", std::errc::invalid_argument},
      {dir / "utf16.ini", std::errc::illegal_byte_sequence},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Settings s;
    s.comPort = "X";
    EXPECT_EQ(LoadSettings(c.path, s), c.error);
    // After any refused load the settings are the defaults, even the comPort that was set to "X"
    // beforehand.
    EXPECT_TRUE(s == Settings{});
    // The save is refused with the same error, so the file is never replaced.
    EXPECT_EQ(SaveSettings(c.path, s), c.error);
  }
  // Both files are still byte for byte what was written.
  EXPECT_EQ(ReadFileBytes(dir / "big.ini"), big);
  EXPECT_EQ(ReadFileBytes(dir / "utf16.ini"), utf16);
  Settings s;
  EXPECT_FALSE(LoadSettings(dir / "missing.ini", s));  // a missing file is no error
}

}  // namespace
