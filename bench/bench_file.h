// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Large RUF files for the benchmarks: nothing but records (Intel-HEX with
// extended segment addresses, or S3), valid checksums unless damage is asked
// for, and an end record. The data is pseudo-random from a fixed seed, so
// every call writes the same file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

inline constexpr std::size_t kMaxBenchRecordBytes = 250;

struct BenchFile {
  enum class Format { IntelHex, S3 };
  Format format = Format::IntelHex;
  // The file ends at the first record that makes it this many bytes or
  // more, or after this many data records: one of the two.
  std::optional<std::uint64_t> bytes;
  std::optional<std::uint64_t> records;
  std::size_t recordBytes = 16;   // data bytes per record, 1 to kMaxBenchRecordBytes
  std::uint64_t damageEvery = 0;  // every Nth data record has a wrong checksum; 0: none
  // Every data record's checksum differs from those of this many data
  // records before it (its last byte is changed until it does): the session
  // holds a record back while an echo like its own may still be a copy of a
  // recent one, and a paced line should be measured busy. At most 255.
  std::size_t distinctEchoes = 0;
  // The data: pseudo-random from this seed, or when given these bytes in
  // turn (a program's machine code, whose neighbouring records share
  // checksums as a real firmware's do).
  std::uint64_t seed = 720;
  std::vector<std::uint8_t> dataBytes;
};

// False when the file could not be written.
bool WriteBenchFile(const BenchFile& shape, std::FILE* file);
