/*
 * Shows a session's events on a terminal. Log pieces go to stdout as they arrive, while messages,
 * the slot answer and the outcome's dialog text become single lines on stderr. A progress bar is
 * redrawn in place on stderr when stderr is a terminal. OnStarted opens the drawing by setting
 * running_ and the start time, OnProgress feeds the counts, and OnFinished closes it before
 * handing the result to onFinished_. progressShown_ makes every other output erase the bar first.
 */
#include "app/cli/cli_observer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/common/dialog_texts.h"
#include "base/text.h"

namespace {
constexpr auto kProgressRedrawInterval = std::chrono::milliseconds(100);
constexpr int kProgressBarWidth = 30;
}  // namespace

// Runs of CR, LF and blanks collapse to one blank, and leading and trailing ones are dropped:
// "\r\nDone.\r\n" gives "Done.".
std::string OneLine(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

CliObserver::CliObserver(std::optional<int> slot, std::function<void(std::optional<int>)> onSlot,
                         std::function<void(const SessionResult&)> onFinished)
    : slot_(slot),
      onSlot_(std::move(onSlot)),
      onFinished_(std::move(onFinished)),
      progressOnTerminal_(::isatty(STDERR_FILENO) == 1) {}

// done_ is reset so that a second operation starts its count and its rate from zero.
void CliObserver::OnStarted(const OperationStarted& event) {
  running_ = true;
  started_ = std::chrono::steady_clock::now();
  done_ = 0;
  total_ = event.totalLines;
}

// Pieces arrive one at a time and are written as they come; an empty one neither erases nor
// redraws the bar.
void CliObserver::OnLog(const LogLine& event) {
  const std::string_view text = event.text;
  if (text.empty()) return;
  ClearProgress();
  if (!outputLost_) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Nobody reads any more: the operation goes on without its log.
    if (std::fflush(stdout) != 0) outputLost_ = true;
  }
  DrawProgress(true);
}

void CliObserver::OnProgress(const LinesProcessed& event) {
  done_ = event.done;
  total_ = event.total;
  DrawProgress(false);
}

// onSlot_ always receives slot_, which is empty when no --slot was given, after the line that says
// what was chosen.
void CliObserver::OnSlotQuestion(OperationId) {
  if (slot_) {
    PrintError(*slot_ > 0 ? Format("Extended memory: programming radio personality %d", *slot_)
                          : std::string("Extended memory: slot choice cancelled"));
  } else {
    PrintError("The radio has extended memory and asks which of its six programs to replace: run again with "
               "--slot 1..6 (or --slot cancel). Nothing was written.");
  }
  onSlot_(slot_);
}

void CliObserver::OnMessage(OperationId, std::string_view text) { PrintError(OneLine(text)); }

void CliObserver::OnFinished(const OperationFinished& event) {
  ClearProgress();
  running_ = false;
  // Only an outcome that has a dialog prints a line.
  if (const std::optional<int> dialog = OutcomeDialog(event.result)) PrintError(OneLine(DialogTextOf(*dialog).text));
  onFinished_(event.result);
}

void CliObserver::PrintError(std::string_view line) {
  ClearProgress();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

void CliObserver::ClearProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", stderr);
  progressShown_ = false;
}

void CliObserver::DrawProgress(bool force) {
  if (!progressOnTerminal_ || !running_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && progressShown_ && now - lastDraw_ < kProgressRedrawInterval) return;
  lastDraw_ = now;
  // A total of 0 or less divides by 1, and done is clamped to 0..total: 53 done of a total of 50
  // shows 50/50 at 100%.
  const double total = total_ > 0 ? static_cast<double>(total_) : 1;
  // The E and G lines are processed but not counted as data lines, so the
  // count done can pass the total: show no more than the total.
  const std::int64_t shownDone = std::clamp<std::int64_t>(done_, 0, std::max<std::int64_t>(total_, 0));
  const double done = static_cast<double>(shownDone);
  const double fraction = std::min(1.0, done / total);
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double rate = seconds > 0 ? done / seconds : 0;
  const int filled = static_cast<int>(fraction * kProgressBarWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kProgressBarWidth, '.');
  std::string left = "--:--";
  if (rate > 0) {
    const int remaining = static_cast<int>((total - done) / rate);
    left = Format("%d:%02d", remaining / 60, remaining % 60);
  }
  // The casts to long long match %lld whatever type std::int64_t is.
  std::fprintf(stderr, "\r\033[K[%s] %lld/%lld lines %3d%% %.0f lines/s %s left", bar.c_str(),
               static_cast<long long>(shownDone), static_cast<long long>(total_), static_cast<int>(fraction * 100),
               rate, left.c_str());
  std::fflush(stderr);
  progressShown_ = true;
}
