// SPDX-License-Identifier: GPL-3.0-or-later
// The real ruf-flash and the machine's serial ports: a busy port names the
// process that holds it, and "ports --wait" sees a cable plugged in, on a
// made-up sysfs and /dev tree that the program is pointed at.

#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>

#include "support/cli_bench.h"
#include "support/fake_system.h"

namespace {

// A child process of the test that holds a port the way another terminal
// program would: open, and locked against a second user.
class PortHolderProcess {
 public:
  static constexpr const char* kName = "port-holder";

  explicit PortHolderProcess(const std::string& device) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only system calls from here on: the child of a test runner.
      ::close(ready[0]);
      ::prctl(PR_SET_NAME, kName);
      const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    holding_ = pid_ > 0 && ::poll(&wait, 1, static_cast<int>(kMillisecondsToStart)) == 1 &&
               ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~PortHolderProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  PortHolderProcess(const PortHolderProcess&) = delete;
  PortHolderProcess& operator=(const PortHolderProcess&) = delete;

  bool Holding() const { return holding_; }
  pid_t Pid() const { return pid_; }

 private:
  static constexpr long kMillisecondsToStart = 20000;
  pid_t pid_ = -1;
  bool holding_ = false;
};

TEST(CliPortHeld, RefusalNamesTheHolderAndItsPid) {
  const PtyPair pty;
  if (!pty.IsOpen()) GTEST_SKIP() << "no pseudo-terminal: " << pty.Error();
  const PortHolderProcess holder(pty.SlavePath());
  ASSERT_TRUE(holder.Holding());

  Bench bench(Wire::Pty);
  const FlashRun run = bench.Flash({"program", kDemo, "--check-errors", "--port", pty.SlavePath()}, false);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "Unable to open " + pty.SlavePath() +
                         ": Device or resource busy (another program holds the port), held by " +
                         PortHolderProcess::kName + " (pid " + std::to_string(holder.Pid()) + ")\n");
  EXPECT_TRUE(run.comms.sent.empty());
}

// ruf-flash ports --wait on the made-up tree: the environment variable that
// points it there is for tests only.
std::unique_ptr<ChildProcess> StartPortsWait(const FakeSystem& sys, const fs::path& dir, int seconds) {
  auto ports = std::make_unique<ChildProcess>();
  EXPECT_TRUE(ports->Start({"/usr/bin/env", "FLASH_UPDATE_TEST_ROOT=" + sys.Root().string(), kRufFlash.string(),
                            "ports", "--wait", std::to_string(seconds)},
                           {dir, ChildProcess::Sink::Buffer(), ChildProcess::Sink::Buffer()}))
      << ports->StartError();
  return ports;
}

// A port there from the start is listed on standard error and does not
// count; the adapter plugged in while the program waits is printed alone on
// standard output, with its description and by-id name as udev leaves them,
// so that a script can take it.
TEST(CliPortsWait, PrintsThePortThatAppears) {
  const FakeSystem sys;
  const TempDir dir;
  sys.BindDriver("platform/serial8250", "platform", "serial8250");
  sys.AddTty("ttyS0", "platform/serial8250", "4");
  sys.AddDeviceNode("ttyS0");
  const std::unique_ptr<ChildProcess> ports = StartPortsWait(sys, dir.path(), 30);
  ASSERT_TRUE(ports->WaitForErrorText("plug the cable in now.\n", kStartBound)) << ports->ErrorOutput();

  // The order in which the kernel and then udev make them.
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-1";
  sys.AddUsbDevice(usb, "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI");
  sys.BindDriver(usb + "/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  sys.AddTty("ttyUSB0", usb + "/1-1:1.0/ttyUSB0");
  sys.AddDeviceNode("ttyUSB0");
  sys.AddByIdLink("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");

  EXPECT_EQ(ports->Wait(kRunBound), 0) << ports->ErrorOutput();
  EXPECT_EQ(Lines(ports->Output()),
            (std::vector<std::string>{
                (sys.Dev() / "ttyUSB0").string() +
                "  FTDI FT232R USB UART, serial A50285BI (usb 0403:6001, ftdi_sio)  " +
                (sys.Dev() / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string()}));
  EXPECT_EQ(ports->ErrorOutput(), (sys.Dev() / "ttyS0").string() +
                                      "  serial port (serial8250)\n"
                                      "Waiting up to 30 s for a serial port to appear: plug the cable in now.\n");
}

TEST(CliPortsWait, NoPortInTimeExits1) {
  const FakeSystem sys;
  const TempDir dir;
  const std::unique_ptr<ChildProcess> ports = StartPortsWait(sys, dir.path(), 1);
  EXPECT_EQ(ports->Wait(kRunBound), 1);
  EXPECT_EQ(ports->Output(), "");
  EXPECT_EQ(ports->ErrorOutput(),
            "No serial ports found on this machine.\n"
            "Waiting up to 1 s for a serial port to appear: plug the cable in now.\n"
            "No serial port appeared within 1 s.\n");
}

}  // namespace
