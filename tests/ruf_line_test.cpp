// SPDX-License-Identifier: GPL-3.0-or-later
// The RUF line decoder: line kinds, record fields, both checksum rules, and
// records that claim more than their line holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ruf/ruf_file.h"
#include "ruf/ruf_line.h"
#include "support/fake_link.h"
#include "support/temp_files.h"

namespace {

// A line in a heap block of exactly its size, so that a read past its end is
// caught by the address sanitizer rather than landing in a string's slack.
class ExactLine {
 public:
  explicit ExactLine(std::string_view text) : size_(text.size()), data_(new char[text.size()]) {
    std::copy(text.begin(), text.end(), data_.get());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

Bytes RecordBytes(const DecodedRecord& r) { return Bytes(r.bytes.begin(), r.bytes.begin() + r.byteCount); }

// The record of a line as sending judges it; nullopt when its damage is never met.
std::optional<DecodedRecord> CheckRecordLine(std::string_view line) {
  const DecodedRecord r = line[0] == ':' ? DecodeIntelHex(line) : DecodeSRecord(line);
  if (ClassifyLine(line) == RufLineKind::SRecordSkipped || !r.IsJudged()) return std::nullopt;
  return r;
}

TEST(RufLine, KindsOfLines) {
  const struct {
    std::string_view line;
    RufLineKind kind;
    bool dataLine;
  } cases[] = {
      {":00000001FF\r\n", RufLineKind::IntelHex, true},
      {"S30800001000AABBCCB6\r\n", RufLineKind::SRecord, true},
      {"S00600004844521B\r\n", RufLineKind::SRecordSkipped, true},
      {"S70500000000FA\r\n", RufLineKind::SRecordSkipped, true},
      {std::string_view("S\x07"
                        "05\r\n"),
       RufLineKind::SRecord, false},  // the byte 7, not the digit
      {"S", RufLineKind::SRecord, false},
      {"; comment\r\n", RufLineKind::Comment, false},
      {"#>AB\r\n", RufLineKind::RawCommand, false},
      {"#E010203\r\n", RufLineKind::EraseDirective, false},
      {"#G00010203\r\n", RufLineKind::GoDirective, false},
      {"#M Merrow\r\n", RufLineKind::RadioLine, false},
      {"#UNLOCKBOOT\r\n", RufLineKind::UnlockDirective, false},
      {"#V100 1.2\r\n", RufLineKind::FormatVersion, false},
      {"#Q\r\n", RufLineKind::Unrecognised, false},
      {"#", RufLineKind::Unrecognised, false},
      {"s30800001000AABBCCB6\r\n", RufLineKind::Unrecognised, false},
      {"\r\n", RufLineKind::Unrecognised, false},
      {"", RufLineKind::Unrecognised, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    const ExactLine line(c.line);
    EXPECT_EQ(ClassifyLine(line.view()), c.kind);
    EXPECT_EQ(IsDataLine(line.view()), c.dataLine);
  }
}

TEST(RufLine, IntelHexRecords) {
  const struct {
    std::string_view line;
    std::uint8_t length, type;
    std::uint16_t address;
    const char* bytes;
    std::uint8_t computed, inFile;
  } cases[] = {
      {":03001000010203E7\r\n", 3, 0x00, 0x0010, "03 00 10 00 01 02 03", 0xE7, 0xE7},
      {":03001000010203E8\r\n", 3, 0x00, 0x0010, "03 00 10 00 01 02 03", 0xE7, 0xE8},
      {":02000002F0000C\r\n", 2, 0x02, 0x0000, "02 00 00 02 F0 00", 0x0C, 0x0C},
      {":02000002f0000c", 2, 0x02, 0x0000, "02 00 00 02 F0 00", 0x0C, 0x0C},  // lower case, no line end
      {":03AbCd00aAbBcC54\n", 3, 0x00, 0xABCD, "03 AB CD 00 AA BB CC", 0x54, 0x54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const ExactLine line(c.line);
    const DecodedRecord r = DecodeIntelHex(line.view());
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(Hex(RecordBytes(r)), c.bytes);
    EXPECT_EQ(r.computedChecksum, c.computed);
    EXPECT_EQ(r.fileChecksum, c.inFile);
    EXPECT_TRUE(r.fits);
    EXPECT_EQ(r.IsSound(), c.computed == c.inFile);
  }
  EXPECT_EQ(DecodeExtendedAddress(":02000002F0000C\r\n"), 0xF000);
  EXPECT_EQ(DecodeExtendedAddress(":02000002f00a02\r\n"), 0xF00A);

  // An end-of-file record: nothing beyond its header is decoded or checked.
  const DecodedRecord end = DecodeIntelHex(":00000001FF\r\n");
  EXPECT_EQ(end.length, 0);
  EXPECT_EQ(end.type, 1);
  EXPECT_EQ(end.byteCount, 0u);
  EXPECT_FALSE(CheckRecordLine(":00000001FF\r\n"));
  // A length that reads as 0 only because it is no hexadecimal number is damage.
  const auto corrupt = CheckRecordLine(":0G001000010203E7\r\n");
  ASSERT_TRUE(corrupt);
  EXPECT_FALSE(corrupt->IsSound());
}

TEST(RufLine, SRecords) {
  const struct {
    std::string_view line;
    std::uint8_t length, type;
    const char* bytes;
    std::uint8_t computed, inFile;
  } cases[] = {
      {"S30800001000AABBCCB6\r\n", 8, 3, "08 00 00 10 00 AA BB CC", 0xB6, 0xB6},
      {"S30800001000aabbccb6\n", 8, 3, "08 00 00 10 00 AA BB CC", 0xB6, 0xB6},
      {"S1050010AABB86\r\n", 5, 1, "05 00 10 AA BB", 0x85, 0x86},
      {"S9030000FC\r\n", 3, 9, "03 00 00", 0xFC, 0xFC},
      {"SA030000FC", 3, 10, "03 00 00", 0xFC, 0xFC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const ExactLine line(c.line);
    const DecodedRecord r = DecodeSRecord(line.view());
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(Hex(RecordBytes(r)), c.bytes);
    EXPECT_EQ(r.computedChecksum, c.computed);
    EXPECT_EQ(r.fileChecksum, c.inFile);
    EXPECT_EQ(r.IsSound(), c.computed == c.inFile);
  }
  EXPECT_EQ(DecodeSRecord("S300\r\n").length, 0);
  EXPECT_FALSE(CheckRecordLine("S300\r\n"));
  EXPECT_FALSE(CheckRecordLine("S00600004844521B\r\n"));  // skipped, never checked
}

// A record that claims more bytes than its line holds is damaged, and nothing
// is read from beyond the line. The line end is no part of the record: a
// checksum that would fall on CR LF does not fit either.
TEST(RufLine, DeclaredLengthRunningPastTheLine) {
  const std::string_view lines[] = {
      ":FF00100001",
      ":05001000010203E7\r\n",
      ":04001000010203E7\r\n",  // the checksum would be the line end
      ":04001000010203E7\n",
      ":03001000010203E",
      ":0",
      ":",
      "SFF0000",
      "S30900001000AABBCCB6\r\n",  // likewise for an S-record
      "S3",
      "S",
  };
  for (std::string_view text : lines) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    const ExactLine line(text);
    const DecodedRecord r = text[0] == ':' ? DecodeIntelHex(line.view()) : DecodeSRecord(line.view());
    if (r.length == 0) continue;  // nothing claimed, nothing decoded
    EXPECT_FALSE(r.fits);
    EXPECT_FALSE(r.IsSound());
    const auto checked = CheckRecordLine(line.view());
    ASSERT_TRUE(checked);
    EXPECT_FALSE(checked->IsSound());
  }
  // Directive bytes at the end of a short line read as missing, not beyond it.
  bool valid = true;
  EXPECT_EQ(DecodeHexByte(ExactLine("#E0102").view(), 6, &valid), 0);
  EXPECT_FALSE(valid);
  valid = true;
  EXPECT_EQ(DecodeHexByte(ExactLine("#E01020").view(), 6, &valid), 0);
  EXPECT_FALSE(valid);
}

TEST(RufLine, HexDigitsInEitherCase) {
  for (char c : std::string_view("0123456789")) EXPECT_EQ(HexDigitValue(c), c - '0');
  for (char c : std::string_view("abcdef")) EXPECT_EQ(HexDigitValue(c), c - 'a' + 10);
  for (char c : std::string_view("ABCDEF")) EXPECT_EQ(HexDigitValue(c), c - 'A' + 10);
  for (char c : std::string_view("gG:/@`\r\n ")) EXPECT_FALSE(HexDigitValue(c)) << c;
  bool valid = true;
  EXPECT_EQ(DecodeHexByte("x1g", 1, &valid), 0x10);
  EXPECT_FALSE(valid);
}

// A carriage return, a line feed, or the pair end a line, also where the pair
// falls across two reads of the file; a line longer than any record is one
// line, of which only the first part is kept.
TEST(RufFile, LinesEndAtCrLfOrBoth) {
  TempDir dir;
  const std::string beforeChunkEnd(64 * 1024 - 1, ';');
  const std::string longLine(kMaxKeptLineLength + 100, 'x');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"each line end", "a\r\nb\nc\rd", {"a\r\n", "b\n", "c\r", "d"}},
      {"LF CR is two ends", "a\n\rb", {"a\n", "\r", "b"}},
      {"blank lines", "\r\n\r\r\n", {"\r\n", "\r", "\r\n"}},
      {"CR LF across two reads", beforeChunkEnd + "\r\nz", {beforeChunkEnd + "\r\n", "z"}},
      {"CR alone at the end of a read", beforeChunkEnd + "\rz", {beforeChunkEnd + "\r", "z"}},
      {"a line across two reads",
       std::string(40000, 'x') + "\n" + std::string(40000, 'y') + "\n",
       {std::string(40000, 'x') + "\n", std::string(40000, 'y') + "\n"}},
      {"CR at the end of the file", "a\r", {"a\r"}},
      {"a zero byte is part of its line", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
      {"a line longer than is kept", longLine + "\nz", {longLine.substr(0, kMaxKeptLineLength) + "\n", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RufFile file;
    ASSERT_TRUE(file.Open(dir.Write("720.ruf", c.text)));
    std::vector<std::string> lines;
    for (std::string line; file.ReadLine(line);) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(file.ReadError(), 0);
  }
}

// Line ends are looked for several bytes at a time: each is found at every
// place in a word, next to the bytes that differ from CR or LF by one bit
// or lie one below them.
TEST(RufFile, LineEndsAreFoundWhereverTheyFall) {
  TempDir dir;
  const std::string neighbours("\x0c\x0b\x09\x0e\x8d\x8a\x01\x00x", 9);
  for (const char* ending : {"\n", "\r", "\r\n"}) {
    std::string text;
    std::vector<std::string> expected;
    for (std::size_t length = 0; length <= 17; ++length) {
      std::string line;
      for (std::size_t i = 0; i < length; ++i) line += neighbours[(i + length) % neighbours.size()];
      expected.push_back(line + ending);
      text += expected.back();
    }
    SCOPED_TRACE(::testing::PrintToString(ending));
    RufFile file;
    ASSERT_TRUE(file.Open(dir.Write("720.ruf", text)));
    std::vector<std::string> lines;
    for (std::string line; file.ReadLine(line);) lines.push_back(line);
    EXPECT_EQ(lines, expected);
  }
}

// The sending pass reads the file the survey judged: rewinding goes back to
// the same file's first line, whatever now stands at its path, and leaves
// nothing of the first pass in the buffer.
TEST(RufFile, RewindReadsTheSameFileAgain) {
  TempDir dir;
  const std::string first = std::string(40000, 'x') + "\n" + std::string(40000, 'y') + "\r";
  const std::string path = dir.Write("720.ruf", first + "\nz");
  RufFile file;
  ASSERT_TRUE(file.Open(path));
  std::vector<std::string> before;
  for (std::string line; file.ReadLine(line);) before.push_back(line);
  ASSERT_EQ(before.size(), 3u);
  std::filesystem::rename(dir.Write("other.ruf", ":00000001FF\r\n"), path);
  ASSERT_TRUE(file.Rewind());
  std::vector<std::string> after;
  for (std::string line; file.ReadLine(line);) after.push_back(line);
  EXPECT_EQ(after, before);
  EXPECT_EQ(file.ReadError(), 0);
}

}  // namespace
