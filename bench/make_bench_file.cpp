// SPDX-License-Identifier: GPL-3.0-or-later
// make-bench-file: writes a large Intel-HEX or S3 file for the benchmarks,
// with nothing but records, so that srec_info reads exactly what ruf-flash
// reads.
//
//   make-bench-file ihex|s3 OUT (--bytes N | --records N) [--record-bytes N] [--damage-every N]
//                   [--distinct-echoes N] [--seed N | --data-from FILE]

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_file.h"

namespace {

constexpr const char* kUsage =
    "usage: make-bench-file ihex|s3 OUT (--bytes N | --records N) [--record-bytes N] [--damage-every N]\n"
    "                       [--distinct-echoes N] [--seed N | --data-from FILE]\n"
    "  --bytes N          stop at the first record that makes the file N bytes or more\n"
    "  --records N        N data records\n"
    "  --record-bytes N   data bytes per record, 1 to 250 (default 16)\n"
    "  --damage-every N   every Nth data record carries a wrong checksum (default 0: none)\n"
    "  --distinct-echoes N  every data record's checksum differs from those of the N before it,\n"
    "                     0 to 255 (default 0: as the data falls)\n"
    "  --seed N           the pseudo-random data of seed N (default 720): another seed, other bytes\n"
    "  --data-from FILE   the data bytes of FILE in turn, from its start (a program: real machine code)\n";

// The whole text must be decimal digits; a sign or an overflowing value fails.
bool ParseCount(std::string_view text, std::uint64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<BenchFile> ParseOptions(const std::vector<std::string_view>& args) {
  // OUT is args[1], and every option takes a value, so a usable command line has an even count.
  if (args.size() < 2 || args.size() % 2 != 0) return std::nullopt;
  BenchFile shape;
  if (args[0] == "ihex")
    shape.format = BenchFile::Format::IntelHex;
  else if (args[0] == "s3")
    shape.format = BenchFile::Format::S3;
  else
    return std::nullopt;
  for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
    if (args[i] == "--data-from") {
      std::ifstream in{std::string(args[i + 1]), std::ios::binary};
      shape.dataBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // Reaching end of file is normal; any other stream failure rejects the command line.
      if (!in.good() && !in.eof()) return std::nullopt;
      // An empty file is refused, because no data bytes would silently mean pseudo-random data.
      if (shape.dataBytes.empty()) return std::nullopt;
      continue;
    }
    std::uint64_t value = 0;
    if (!ParseCount(args[i + 1], value)) return std::nullopt;
    // A repeated option overrides the earlier one; a value out of range falls through to the final
    // else and fails.
    if (args[i] == "--bytes")
      shape.bytes = value;
    else if (args[i] == "--records")
      shape.records = value;
    else if (args[i] == "--record-bytes" && value >= 1 && value <= kMaxBenchRecordBytes)
      shape.recordBytes = value;
    else if (args[i] == "--damage-every")
      shape.damageEvery = value;
    else if (args[i] == "--distinct-echoes" && value <= 255)
      shape.distinctEchoes = value;
    else if (args[i] == "--seed")
      shape.seed = value;
    else
      return std::nullopt;
  }
  // Neither limit, or both, is refused, as in the header's rule.
  if (shape.bytes.has_value() == shape.records.has_value()) return std::nullopt;
  return shape;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::optional<BenchFile> shape = ParseOptions(args);
  if (!shape) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string out(args[1]);
  // The 'e' flag, a glibc extension, opens the file close-on-exec.
  std::FILE* file = std::fopen(out.c_str(), "wbe");
  if (file == nullptr) {
    std::perror(("make-bench-file: cannot write " + out).c_str());
    return 1;
  }
  const bool written = WriteBenchFile(*shape, file);
  // The file is closed even after a failed write, and a failed close also fails, since buffered
  // data is written at close.
  if (std::fclose(file) != 0 || !written) {
    std::perror(("make-bench-file: cannot write " + out).c_str());
    return 1;
  }
  return 0;
}
