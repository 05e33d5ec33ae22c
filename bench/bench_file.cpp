// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_file.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Extended segment addresses reach 1 MiB: an Intel-HEX file larger than that
// starts again at address 0, as the radio cannot take linear addresses.
constexpr std::uint32_t kSegmentSpan = 0x10000;
constexpr std::uint32_t kSegmentAddressReach = 0x100000;
// S3 addresses are written at this base plus the running offset, with no wrap, and the closing S7
// record carries the base itself.
constexpr std::uint32_t kS3Base = 0x08000000;
// The buffer is written out once it holds at least this many bytes; the extra 1024 reserved covers
// the longest record, 516 characters for an S3 line of 250 data bytes, so one line never
// reallocates the buffer.
constexpr std::size_t kOutputChunk = 1 << 20;

// Builds lines in a buffer and hands it to the file a megabyte at a time.
class RecordWriter {
 public:
  explicit RecordWriter(std::FILE* file) : file_(file) { text_.reserve(kOutputChunk + 1024); }
  // The destructor drops the flush result; WriteBenchFile flushes explicitly to learn it.
  ~RecordWriter() { Flush(); }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // The lead character is not part of the checksum, so the sum restarts after it.
  void Begin(char lead) {
    text_ += lead;
    sum_ = 0;
  }
  void Text(std::string_view text) { text_ += text; }
  // Two uppercase hex digits go out, and the byte value, not the digits, is added to the sum.
  void Byte(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text_ += kDigits[byte >> 4];
    text_ += kDigits[byte & 0x0F];
    sum_ += byte;
  }
  unsigned Sum() const { return sum_; }
  void End() {
    text_ += "\r\n";
    if (text_.size() >= kOutputChunk) Flush();
  }
  // This counts flushed plus buffered bytes, so a size limit sees the whole file written so far.
  std::uint64_t Written() const { return written_ + text_.size(); }
  // A failed write stays failed: later flushes keep returning false, so the final Flush reports
  // any earlier loss.
  bool Flush() {
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) failed_ = true;
    written_ += text_.size();
    text_.clear();
    return !failed_;
  }

 private:
  std::FILE* file_;
  std::string text_;
  // This sum wraps freely, since only its low eight bits feed a checksum.
  unsigned sum_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// This source repeats the given bytes cyclically, or, when they are empty, steps a 64-bit linear
// congruential generator and returns its top byte, whose period is longest.
class DataSource {
 public:
  DataSource(std::uint64_t seed, const std::vector<std::uint8_t>& bytes) : state_(seed), bytes_(bytes) {}
  std::uint8_t Next() {
    if (!bytes_.empty()) {
      const std::uint8_t b = bytes_[at_];
      at_ = (at_ + 1) % bytes_.size();
      return b;
    }
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint8_t>(state_ >> 56);
  }

 private:
  std::uint64_t state_;
  // This is a reference, so the byte vector must outlive the source.
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// For ":00000001FF" the bytes 00 00 00 01 sum to 1, and 0 minus 1 leaves FF, so all bytes total 0
// mod 256; a damaged record adds 1 to that checksum.
void IntelHexRecord(RecordWriter& w, std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data,
                    bool damaged) {
  w.Begin(':');
  w.Byte(static_cast<std::uint8_t>(data.size()));
  w.Byte(static_cast<std::uint8_t>(address >> 8));
  w.Byte(static_cast<std::uint8_t>(address));
  w.Byte(type);
  for (std::uint8_t b : data) w.Byte(b);
  w.Byte(static_cast<std::uint8_t>(0u - w.Sum() + (damaged ? 1 : 0)));
  w.End();
}

void S3Record(RecordWriter& w, char type, std::uint32_t address, std::size_t addressBytes,
              const std::vector<std::uint8_t>& data, bool damaged) {
  w.Begin('S');
  // The terminator is needed because Text takes a string_view built from the pointer.
  const char digit[] = {type, '\0'};
  w.Text(digit);
  w.Byte(static_cast<std::uint8_t>(addressBytes + data.size() + 1));
  // The address goes out most significant byte first, for addressBytes bytes.
  for (std::size_t i = addressBytes; i-- > 0;) w.Byte(static_cast<std::uint8_t>(address >> (8 * i)));
  for (std::uint8_t b : data) w.Byte(b);
  // The checksum is the complement of the sum's low byte; damage flips its lowest bit.
  w.Byte(static_cast<std::uint8_t>((w.Sum() & 0xFF) ^ 0xFF ^ (damaged ? 1 : 0)));
  w.End();
}

// The checksum each format's record of this data at this address carries.
std::uint8_t IntelHexChecksum(std::uint16_t address, const std::vector<std::uint8_t>& data) {
  // The type byte of a data record is 0 and adds nothing, so this matches an undamaged type-00
  // record.
  const unsigned sum =
      std::accumulate(data.begin(), data.end(), static_cast<unsigned>(data.size() + (address >> 8) + (address & 0xFF)));
  return static_cast<std::uint8_t>(0u - sum);
}

std::uint8_t S3Checksum(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  auto sum = static_cast<unsigned>(4 + data.size() + 1);
  for (int i = 0; i < 4; ++i) sum += (address >> (8 * i)) & 0xFF;
  sum = std::accumulate(data.begin(), data.end(), sum);
  return static_cast<std::uint8_t>((sum & 0xFF) ^ 0xFF);
}

}  // namespace

bool WriteBenchFile(const BenchFile& o, std::FILE* file) {
  RecordWriter w(file);
  DataSource source(o.seed, o.dataBytes);
  std::vector<std::uint8_t> data(o.recordBytes);
  const bool intel = o.format == BenchFile::Format::IntelHex;
  if (!intel) S3Record(w, '0', 0, 2, {'b', 'e', 'n', 'c', 'h'}, false);
  std::uint32_t address = 0;
  std::optional<std::uint16_t> segment;
  std::uint64_t count = 0;
  std::deque<std::uint8_t> recentChecksums;
  // Exactly one of records and bytes must be set; with bytes the check runs before each record, so
  // the last one reaches the size or passes it, and the end record follows.
  while (o.records ? count < *o.records : w.Written() < *o.bytes) {
    for (std::uint8_t& b : data) b = source.Next();
    ++count;
    // With damageEvery 3, records 3, 6, 9 and onward are damaged.
    const bool damaged = o.damageEvery != 0 && count % o.damageEvery == 0;
    if (intel) {
      // A record never crosses its segment's end.
      if (address % kSegmentSpan + o.recordBytes > kSegmentSpan) address += kSegmentSpan - address % kSegmentSpan;
      address %= kSegmentAddressReach;
    }
    if (o.distinctEchoes > 0) {
      const auto checksum = [&] {
        return intel ? IntelHexChecksum(static_cast<std::uint16_t>(address % kSegmentSpan), data)
                     : S3Checksum(kS3Base + address, data);
      };
      // The checksum steps once for each change of the last byte, giving 256 distinct values, and
      // the window holds at most 255, so this loop always ends.
      while (std::find(recentChecksums.begin(), recentChecksums.end(), checksum()) != recentChecksums.end())
        ++data.back();
      recentChecksums.push_back(checksum());
      if (recentChecksums.size() > o.distinctEchoes) recentChecksums.pop_front();
    }
    if (intel) {
      // With address 0x23456 this gives segment 0x2000, whose base, 0x2000 times 16, is 0x20000.
      const auto value = static_cast<std::uint16_t>((address / kSegmentSpan) << 12);
      // The optional starts empty, so the first data record is always preceded by a segment
      // record, even for segment 0.
      if (segment != value) {
        segment = value;
        IntelHexRecord(w, 0x02, 0, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}, false);
      }
      IntelHexRecord(w, 0x00, static_cast<std::uint16_t>(address % kSegmentSpan), data, damaged);
    } else {
      S3Record(w, '3', kS3Base + address, 4, data, damaged);
    }
    address += static_cast<std::uint32_t>(o.recordBytes);
  }
  if (intel)
    IntelHexRecord(w, 0x01, 0, {}, false);
  else
    S3Record(w, '7', kS3Base, 4, {}, false);
  return w.Flush();
}
