// SPDX-License-Identifier: GPL-3.0-or-later
// How fast a RUF file is read and checked: the file check of the command line
// and the counting pass of an operation start both run at this pace.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/text.h"
#include "bench_file.h"
#include "ruf/ruf_line.h"
#include "ruf/ruf_survey.h"

namespace {

constexpr std::uint64_t kRecords = 100000;

class TempRufFile {
 public:
  explicit TempRufFile(const BenchFile& shape) {
    char name[] = "/tmp/720-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    path_ = name;
    std::FILE* f = ::fdopen(fd, "w");
    written_ = f != nullptr && WriteBenchFile(shape, f);
    if (f != nullptr && std::fclose(f) != 0) written_ = false;
  }
  ~TempRufFile() { ::unlink(path_.c_str()); }
  TempRufFile(const TempRufFile&) = delete;
  TempRufFile& operator=(const TempRufFile&) = delete;
  const std::string& path() const { return path_; }
  bool written() const { return written_; }

 private:
  std::string path_;
  bool written_ = false;
};

void Survey(benchmark::State& state, BenchFile::Format format, std::uint64_t damageEvery) {
  BenchFile shape;
  shape.format = format;
  shape.records = kRecords;
  shape.recordBytes = 16;
  shape.damageEvery = damageEvery;
  const TempRufFile file(shape);
  if (!file.written()) return state.SkipWithError("cannot write the file");
  std::int64_t lines = 0;
  for (auto _ : state) {
    RufFile ruf;
    ruf.Open(file.path());
    const RufSurvey survey = SurveyRufFile(ruf);
    benchmark::DoNotOptimize(survey.dataLines);
    lines = survey.dataLines;
    // A file judged otherwise than it was made measures something else.
    if (survey.IsSound() != (damageEvery == 0) || survey.dataLines <= static_cast<std::int32_t>(kRecords)) {
      state.SkipWithError("the file is not judged as it was made");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

void BM_SurveyIntelHexFile(benchmark::State& state) { Survey(state, BenchFile::Format::IntelHex, 0); }
BENCHMARK(BM_SurveyIntelHexFile)->Unit(benchmark::kMillisecond);

void BM_SurveyS3File(benchmark::State& state) { Survey(state, BenchFile::Format::S3, 0); }
BENCHMARK(BM_SurveyS3File)->Unit(benchmark::kMillisecond);

// Every record damaged: the problems are counted, only the first are kept.
void BM_SurveyDamagedFile(benchmark::State& state) { Survey(state, BenchFile::Format::IntelHex, 1); }
BENCHMARK(BM_SurveyDamagedFile)->Unit(benchmark::kMillisecond);

// One Intel-HEX data record of 16 bytes with a correct checksum.
std::string DataRecord() {
  unsigned sum = 16 + 0x12 + 0x34;
  std::string line = ":10123400";
  for (unsigned i = 0; i < 16; ++i) {
    const unsigned b = (7 * 131 + i * 17) & 0xFF;
    sum += b;
    line += Format("%02X", b);
  }
  return line + Format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

void BM_DecodeIntelHex(benchmark::State& state) {
  const std::string line = DataRecord();
  for (auto _ : state) {
    const DecodedRecord record = DecodeIntelHex(line);
    benchmark::DoNotOptimize(record.computedChecksum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeIntelHex);

}  // namespace
