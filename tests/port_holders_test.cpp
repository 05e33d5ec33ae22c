// SPDX-License-Identifier: GPL-3.0-or-later
// Who holds a serial port, found on a made-up /proc tree: the processes with
// a descriptor on the device, and the sentence a busy port's message ends in.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "links/serial/open_failure.h"
#include "links/serial/port_holders.h"
#include "support/fake_system.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;

// gtest finds it by the type's namespace.
void PrintTo(const ProcessName& p, std::ostream* out) { *out << p.name << " (pid " << p.pid << ")"; }

namespace {

// A /proc tree beside a file that stands for the device: a process's
// descriptors are links to what it has open, by the name with every link
// resolved, as in /proc/PID/fd.
class FakeProc {
 public:
  FakeProc() : dir_("flash-update-proc"), root_(fs::canonical(dir_.path())) {
    fs::create_directories(Proc());
    FakeSystem::WriteFile(Device(), "");
    FakeSystem::WriteFile(OtherFile(), "");
  }
  fs::path Proc() const { return root_ / "proc"; }
  fs::path Device() const { return root_ / "ttyUSB0"; }
  fs::path OtherFile() const { return root_ / "notes.txt"; }

  // comm nullptr: a process that ended while it was looked at.
  void AddProcess(int pid, const char* comm, const std::vector<fs::path>& open) const {
    const fs::path dir = Proc() / std::to_string(pid);
    fs::create_directories(dir / "fd");
    if (comm) FakeSystem::WriteFile(dir / "comm", comm);
    int fd = 0;
    for (const fs::path& target : open) fs::create_symlink(target, dir / "fd" / std::to_string(fd++));
  }
  // Another user's process, to one who is not root: its name shows, its
  // descriptors cannot be listed. A file where the folder should be fails
  // the listing the same way, for root too.
  void AddHiddenProcess(int pid, const char* comm) const {
    const fs::path dir = Proc() / std::to_string(pid);
    fs::create_directories(dir);
    FakeSystem::WriteFile(dir / "comm", comm);
    FakeSystem::WriteFile(dir / "fd", "");
  }

 private:
  TempDir dir_;
  fs::path root_;
};

// Looked up by the device's name or by a link to it, as /dev/serial/by-id has.
TEST(PortHolders, ProcessesWithTheDeviceOpen) {
  const FakeProc proc;
  const fs::path byId = proc.Proc().parent_path() / "usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
  fs::create_symlink(proc.Device(), byId);
  proc.AddProcess(100, "minicom", {proc.OtherFile(), "/dev/null", proc.Device()});
  proc.AddProcess(150, "bash", {proc.OtherFile(), "socket:[1234]", "pipe:[99]", "/flash-update-deleted (deleted)"});
  proc.AddProcess(200, "picocom", {proc.Device()});
  proc.AddProcess(300, "evil\x1b]0;x", {proc.Device(), proc.Device()});
  proc.AddProcess(500, nullptr, {proc.Device()});
  proc.AddHiddenProcess(400, "ModemManager");
  fs::create_directory_symlink(proc.Proc() / "100", proc.Proc() / "self");
  fs::create_directories(proc.Proc() / "sys");
  fs::create_directories(proc.Proc() / "12x");

  const std::vector<ProcessName> holders = {{100, "minicom"}, {200, "picocom"}, {300, "evil\\x1B]0;x"}};
  const std::vector<ProcessName> hidden = {{400, "ModemManager"}};
  for (const fs::path& name : {proc.Device(), byId}) {
    SCOPED_TRACE(name);
    const PortHolders found = FindPortHolders(name.string(), proc.Proc().string());
    EXPECT_EQ(found.holders, holders);
    EXPECT_EQ(found.hidden, hidden);
  }

  const PortHolders none = FindPortHolders((proc.Proc() / "no-such-device").string(), proc.Proc().string());
  EXPECT_TRUE(none.holders.empty());
  EXPECT_TRUE(none.hidden.empty());
  EXPECT_TRUE(FindPortHolders(proc.Device().string(), "/flash-update-no-proc").holders.empty());
}

// A device node is the device it numbers: a second node of it (a
// container's /dev) is held when the first one is.
TEST(PortHolders, SecondNodeOfADeviceIsTheSameDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
  const FakeProc proc;
  const fs::path nullAgain = proc.Proc().parent_path() / "null-again";
  ASSERT_EQ(::mknod(nullAgain.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0) << std::strerror(errno);
  proc.AddProcess(100, "cat", {"/dev/null"});
  proc.AddProcess(200, "dd", {"/dev/zero"});
  EXPECT_EQ(FindPortHolders(nullAgain.string(), proc.Proc().string()).holders,
            (std::vector<ProcessName>{{100, "cat"}}));
}

TEST(PortHolders, BusyPortMessageNamesThemAndPointsModemManagerAtTheRule) {
  struct Process {
    int pid;
    const char* comm;
    enum { kHolds, kHoldsNothing, kHidden } what;
  };
  struct Case {
    const char* name;
    std::vector<Process> processes;
    std::string holders;  // what follows the hint
  };
  const std::string rule =
      ": contrib/60-flash-update.rules keeps it off USB serial adapters; copy it to /etc/udev/rules.d/, run "
      "\"sudo udevadm control --reload\" and plug the adapter in again";
  const Case cases[] = {
      {"nobody holds it", {{10, "bash", Process::kHoldsNothing}}, ""},
      {"one holder",
       {{4242, "minicom", Process::kHolds}, {10, "bash", Process::kHoldsNothing}},
       ", held by minicom (pid 4242)"},
      {"two holders",
       {{4250, "picocom", Process::kHolds}, {4242, "minicom", Process::kHolds}},
       ", held by minicom (pid 4242) and picocom (pid 4250)"},
      {"three holders",
       {{3, "c", Process::kHolds}, {1, "a", Process::kHolds}, {2, "b", Process::kHolds}},
       ", held by a (pid 1), b (pid 2) and c (pid 3)"},
      {"ModemManager holds it", {{612, "ModemManager", Process::kHolds}}, ", held by ModemManager (pid 612)" + rule},
      {"ModemManager among others",
       {{612, "ModemManager", Process::kHolds}, {4242, "minicom", Process::kHolds}},
       ", held by ModemManager (pid 612) and minicom (pid 4242)" + rule},
      {"ModemManager out of sight",
       {{612, "ModemManager", Process::kHidden}, {10, "bash", Process::kHoldsNothing}},
       ", perhaps by ModemManager (pid 612), whose open ports this user cannot see" + rule},
      {"a holder in sight is the one named",
       {{612, "ModemManager", Process::kHidden}, {4242, "minicom", Process::kHolds}},
       ", held by minicom (pid 4242)"},
      {"other processes out of sight say nothing", {{1, "systemd", Process::kHidden}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeProc proc;
    for (const Process& p : c.processes) {
      if (p.what == Process::kHidden)
        proc.AddHiddenProcess(p.pid, p.comm);
      else
        proc.AddProcess(p.pid, p.comm, {p.what == Process::kHolds ? proc.Device() : proc.OtherFile()});
    }
    EXPECT_EQ(DescribeSerialOpenFailure(proc.Device().string(),
                                        std::make_error_code(std::errc::device_or_resource_busy), proc.Proc().string()),
              "Unable to open " + proc.Device().string() + ": " + std::strerror(EBUSY) +
                  " (another program holds the port)" + c.holders);
  }
}

// Only a busy port is looked up: for any other failure a holder is no reason.
TEST(PortHolders, OtherFailuresNameNoHolder) {
  const FakeProc proc;
  proc.AddProcess(4242, "minicom", {proc.Device()});
  EXPECT_EQ(DescribeSerialOpenFailure(proc.Device().string(), std::make_error_code(std::errc::io_error),
                                      proc.Proc().string()),
            "Unable to open " + proc.Device().string() + ": " + std::strerror(EIO));
}

}  // namespace
