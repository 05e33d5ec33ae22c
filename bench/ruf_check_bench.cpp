// How fast a RUF file is read and checked: the file check of the command line
// and the counting pass of an operation start both run at this pace.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ruf/ruf_survey.h"
#include "ruf/ruf_line.h"
#include "base/text.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kBytesPerRecord = 16;

// One Intel-HEX data record; its checksum is wrong when damaged.
std::string DataRecord(unsigned address, unsigned seed, bool damaged = false) {
  unsigned sum = kBytesPerRecord + (address >> 8 & 0xFF) + (address & 0xFF);
  std::string line = Format(":%02X%04X00", kBytesPerRecord, address & 0xFFFF);
  for (int i = 0; i < kBytesPerRecord; ++i) {
    const unsigned b = (seed * 131 + static_cast<unsigned>(i) * 17) & 0xFF;
    sum += b;
    line += Format("%02X", b);
  }
  return line + Format("%02X\r\n", (0x100 - (sum & 0xFF) + (damaged ? 1 : 0)) & 0xFF);
}

// One S3 record with a correct checksum.
std::string S3Record(unsigned address, unsigned seed) {
  unsigned sum = kBytesPerRecord + 5;
  std::string line = Format("S3%02X%08X", kBytesPerRecord + 5, address);
  for (int shift = 0; shift < 32; shift += 8) sum += address >> shift & 0xFF;
  for (int i = 0; i < kBytesPerRecord; ++i) {
    const unsigned b = (seed * 131 + static_cast<unsigned>(i) * 17) & 0xFF;
    sum += b;
    line += Format("%02X", b);
  }
  return line + Format("%02X\r\n", ~sum & 0xFF);
}

enum class Content { IntelHex, S3, DamagedIntelHex };

class BigFile {
 public:
  explicit BigFile(Content content) {
    char name[] = "/tmp/720-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    path_ = name;
    std::FILE* f = ::fdopen(fd, "w");
    for (int i = 0; i < kRecords; ++i) {
      const auto address = static_cast<unsigned>(i * kBytesPerRecord);
      const auto seed = static_cast<unsigned>(i);
      const std::string line = content == Content::S3 ? S3Record(address, seed)
                                                      : DataRecord(address, seed, content == Content::DamagedIntelHex);
      std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fputs(content == Content::S3 ? "S70500000000FA\r\n" : ":00000001FF\r\n", f);
    std::fclose(f);
  }
  ~BigFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void Survey(benchmark::State& state, const BigFile& file, bool sound) {
  for (auto _ : state) {
    RufFile ruf;
    ruf.Open(file.path());
    const RufSurvey survey = SurveyRufFile(ruf);
    benchmark::DoNotOptimize(survey.dataLines);
    // A file judged otherwise than meant measures something else.
    if (survey.IsSound() != sound || survey.dataLines != kRecords + 1) {
      state.SkipWithError("the file is not judged as it was made");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * (kRecords + 1));
}

void BM_SurveyRufFile(benchmark::State& state) {
  static const BigFile file(Content::IntelHex);
  Survey(state, file, true);
}
BENCHMARK(BM_SurveyRufFile)->Unit(benchmark::kMillisecond);

void BM_SurveyS3File(benchmark::State& state) {
  static const BigFile file(Content::S3);
  Survey(state, file, true);
}
BENCHMARK(BM_SurveyS3File)->Unit(benchmark::kMillisecond);

// Every record damaged: the problems are counted, only the first are kept.
void BM_SurveyDamagedFile(benchmark::State& state) {
  static const BigFile file(Content::DamagedIntelHex);
  Survey(state, file, false);
}
BENCHMARK(BM_SurveyDamagedFile)->Unit(benchmark::kMillisecond);

void BM_DecodeIntelHex(benchmark::State& state) {
  const std::string line = DataRecord(0x1234, 7);
  for (auto _ : state) {
    const DecodedRecord record = DecodeIntelHex(line);
    benchmark::DoNotOptimize(record.computedChecksum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeIntelHex);

}  // namespace
