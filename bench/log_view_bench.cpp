// SPDX-License-Identifier: GPL-3.0-or-later
// What one line appended to the window's log costs as the log grows: it
// should stay flat, since an update logs a line per step and a long file
// makes a long log.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/gui/log_view.h"

namespace {

void BM_AppendLineToLog(benchmark::State& state) {
  LogView view(nullptr);
  view.resize(800, 500);
  view.show();
  const std::string line = " Record 0123ABCD: 16 bytes sent, checksum 5A echoed\r\n";
  for (std::int64_t i = 0; i < state.range(0); ++i) view.Append(line);
  for (auto _ : state) view.Append(line);
  state.SetLabel(std::to_string(state.range(0)) + " lines before");
}

BENCHMARK(BM_AppendLineToLog)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A whole update's log written into an empty view, one line at a time: the
// time for 100,000 lines over the time for 10,000 shows whether an append
// costs in proportion to the log (it would approach 100) or to the line (10).
void BM_FillLog(benchmark::State& state) {
  const std::string line = " Record 0123ABCD: 16 bytes sent, checksum 5A echoed\r\n";
  for (auto _ : state) {
    LogView view(nullptr);
    view.resize(800, 500);
    view.show();
    for (std::int64_t i = 0; i < state.range(0); ++i) view.Append(line);
    QApplication::processEvents();
  }
  state.SetLabel(std::to_string(state.range(0)) + " lines");
}

BENCHMARK(BM_FillLog)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives on main's stack: as a static it would be destroyed
// after Qt's own globals at exit, and the program would crash there.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
