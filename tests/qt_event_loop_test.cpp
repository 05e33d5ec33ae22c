// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' event loop on Qt, with a pipe for a descriptor: the test
// holds the other end. The links' tests run on the test loop; this shows
// that the Qt loop watches a descriptor for the readiness it is asked for.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "base/unique_fd.h"
#include "platform/qt/qt_event_loop.h"

namespace {

using namespace std::chrono_literals;

// Bound on a real-time wait for a call that must come; reaching it is a failure.
constexpr auto kMustBeReadyWithin = 3s;
// How long to run the loop for a call that must not come.
constexpr auto kNotReadySpell = 100ms;

// Runs the Qt loop until pred holds or bound passes.
bool RunQtUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

struct PipeEnds {
  UniqueFd reader;
  UniqueFd writer;
};

PipeEnds MakePipe() {
  std::array<int, 2> ends{-1, -1};
  EXPECT_EQ(::pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC), 0) << std::strerror(errno);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Fills the pipe until it takes no more, or drains it until it holds nothing.
void FillPipe(int fd) {
  const std::array<char, 4096> block{};
  while (::write(fd, block.data(), block.size()) > 0) {
  }
}
void DrainPipe(int fd) {
  std::array<char, 4096> block{};
  while (::read(fd, block.data(), block.size()) > 0) {
  }
}

class QtEventLoopTest : public testing::Test {
 protected:
  int argc_ = 1;
  char name_[8] = "qt_loop";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  QtEventLoop loop_;
};

// A full pipe is the line flow control holds; the watch, ended in its own
// callback as a link ends it once nothing waits, is called no more.
TEST_F(QtEventLoopTest, WritableWatchWaitsForRoomAndEndsInItsOwnCallback) {
  PipeEnds pipe = MakePipe();
  FillPipe(pipe.writer.Get());
  int calls = 0;
  std::unique_ptr<Watch> watch = loop_.WatchWritable(pipe.writer.Get(), [&] {
    ++calls;
    watch.reset();
  });
  EXPECT_FALSE(RunQtUntil([&] { return calls > 0; }, kNotReadySpell)) << "called while the pipe was full";

  DrainPipe(pipe.reader.Get());
  EXPECT_TRUE(RunQtUntil([&] { return calls > 0; }, kMustBeReadyWithin)) << "not called once the pipe had room";
  EXPECT_FALSE(RunQtUntil([&] { return calls > 1; }, kNotReadySpell)) << "called after it ended";
}

}  // namespace
