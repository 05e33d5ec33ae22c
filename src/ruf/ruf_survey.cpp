// SPDX-License-Identifier: GPL-3.0-or-later
#include "ruf/ruf_survey.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>

#include "base/text.h"
#include "ruf/ruf_line.h"

std::int32_t ModelFromFileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                           : std::string_view(path).substr(slash + 1);
  return DecimalOrZero(name.substr(0, 3));
}

const char* RefusalLead(RufProblemKind kind) {
  const bool damaged = kind == RufProblemKind::Damaged || kind == RufProblemKind::Inconsistent;
  return damaged ? "The selected file is damaged: " : "The selected file cannot be sent: ";
}

std::optional<RufProblem> RufSurvey::Refusal(bool comparing) const {
  if (comparing && !problems.empty()) return problems.front();
  return firstEveryModeProblem;
}

namespace {

constexpr std::uint8_t kIntelData = 0x00;
constexpr std::uint8_t kIntelEnd = 0x01;
constexpr std::uint8_t kIntelSegment = 0x02;
constexpr std::uint8_t kIntelLinear = 0x04;
constexpr std::uint8_t kIntelLastKnownType = 0x05;
constexpr std::uint8_t kAddressRecordLength = 2;
// An S3 record's count covers four address bytes and the checksum.
constexpr std::uint8_t kS3Overhead = 5;
constexpr std::size_t kSixteenBitAddresses = 0x10000;

// A record's kind as a number, counted in a table and named only when a
// report needs the name: a file of a million records is one table lookup a
// line, not a million names built and looked up in a map.
using KindCode = std::uint16_t;
constexpr KindCode kNoKind = 0;
constexpr KindCode kIntelKinds = 0x100;    // plus the record type
constexpr KindCode kSRecordKinds = 0x200;  // plus the type character
constexpr KindCode kUnknownSRecordKind = 0x300;
constexpr std::size_t kKindCodes = 0x301;

KindCode IntelHexKind(std::uint8_t type) { return static_cast<KindCode>(kIntelKinds + type); }
KindCode SRecordKind(char type) { return static_cast<KindCode>(kSRecordKinds + static_cast<unsigned char>(type)); }

std::string KindName(KindCode code) {
  if (code == kUnknownSRecordKind) return "S-record of no known type";
  if (code >= kSRecordKinds) return Format("S%c", static_cast<char>(code - kSRecordKinds));
  switch (const auto type = static_cast<std::uint8_t>(code - kIntelKinds)) {
    case kIntelData:
      return "Intel-HEX data";
    case kIntelEnd:
      return "Intel-HEX end of file";
    case kIntelSegment:
      return "Intel-HEX extended address";
    default:
      return Format("Intel-HEX type %02X", type);
  }
}

std::string DamageOf(const DecodedRecord& record) {
  if (!record.fits) return "is shorter than its record length says";
  if (!record.digitsValid) return "holds a character that is not a hexadecimal digit";
  if (!record.ChecksumMatches())
    return Format("has a checksum error (computed %02X, file %02X)", record.computedChecksum, record.fileChecksum);
  return "has characters after its checksum";
}

class Surveyor {
 public:
  void Line(int number, std::string_view line);
  RufSurvey Finish();

 private:
  void IntelHex(std::string_view line);
  void SRecord(std::string_view line);
  bool CountMatches(const DecodedRecord& r);
  void JudgeDamage(const DecodedRecord& record) {
    if ((record.IsJudged() && !record.IsSound()) || record.extraCharacters)
      Problem(RufProblemKind::Damaged, [&] { return DamageOf(record); });
  }
  void Sent(bool sendsAnything) {
    if (!sendsAnything) return;
    if (endingLine_ != 0)
      Problem(RufProblemKind::Incomplete, [&] {
        return Format("comes after line %d's %s record, which ends the transmission: it would never be sent",
                      endingLine_, KindName(endingKind_).c_str());
      });
    else if (intelEndLine_ != 0)
      // Every HEX reader stops at the end record: what follows it (a second
      // file appended to the first) is no part of the image they make.
      Problem(RufProblemKind::Incomplete, [&] {
        return Format(
            "comes after line %d's end of file record: it belongs to no image that a HEX reader makes "
            "of the file",
            intelEndLine_);
      });
  }
  // A record's command and its echo, unless the transmission has ended.
  void OnWire(const DecodedRecord& record) {
    if (endingLine_ == 0 && record.fits)
      s_.wireBytes += static_cast<std::int64_t>(record.byteCount + kRecordCommandFraming + kRecordEchoBytes);
  }
  // A segment command goes out only when it changes the segment last sent.
  void SegmentOnWire(std::int32_t segment, const DecodedRecord& record) {
    if (segmentOnWire_ == segment) return;
    segmentOnWire_ = segment;
    OnWire(record);
  }
  void Count(KindCode kind) {
    kind_ = kind;
    ++kindCounts_[kind];
  }
  // Counts a problem. Its text (what: a string, or a function that makes
  // one) is made only when the problem is kept.
  template <typename What>
  void Problem(RufProblemKind kind, What&& what);
  void AddData(std::uint32_t first, std::size_t count);
  void MarkSixteenBitAddresses(std::uint16_t address, std::size_t count);

  RufSurvey s_;
  int number_ = 0;
  KindCode kind_ = kNoKind;  // of the line's record
  std::array<int, kKindCodes> kindCounts_{};
  bool hasDataRecord_ = false;
  std::uint32_t base_ = 0;    // from extended-address records
  std::int32_t segment_ = 0;  // the latest extended-address value
  bool segmentSet_ = false;   // an extended-address record has come
  std::optional<std::int32_t> segmentOnWire_;
  int endingLine_ = 0;  // the record after which nothing more is read
  KindCode endingKind_ = kNoKind;
  int intelEndLine_ = 0;                    // the first Intel-HEX end record: the image ends there
  int dataRecordsBeforeCount_ = 0;          // S1, S2 and S3 records, for an S5 or S6 record's count
  std::vector<std::int32_t> addressOwner_;  // segment that first filled each 16-bit address
};

template <typename What>
void Surveyor::Problem(RufProblemKind kind, What&& what) {
  ++s_.problemCount;
  const bool first = kind != RufProblemKind::Damaged && !s_.firstEveryModeProblem;
  const bool listed = s_.problems.size() < kMaxListedProblems || number_ == 0;
  if (!first && !listed) return;
  std::string text;
  if constexpr (std::is_invocable_v<What>)
    text = what();
  else
    text = what;
  RufProblem problem{kind, number_, {}};
  if (number_ == 0)
    problem.text = "the file " + text;
  else if (kind_ == kNoKind)
    problem.text = Format("line %d ", number_) + text;
  else
    problem.text = Format("line %d, an %s record, ", number_, KindName(kind_).c_str()) + text;
  if (first) s_.firstEveryModeProblem = problem;
  if (listed) s_.problems.push_back(std::move(problem));
}

void Surveyor::AddData(std::uint32_t first, std::size_t count) {
  const std::uint32_t last = first + static_cast<std::uint32_t>(count - 1);
  s_.lowAddress = s_.hasData ? std::min(s_.lowAddress, first) : first;
  s_.highAddress = s_.hasData ? std::max(s_.highAddress, last) : last;
  s_.hasData = true;
}

void Surveyor::MarkSixteenBitAddresses(std::uint16_t address, std::size_t count) {
  if (s_.slotOverlap) return;
  if (addressOwner_.empty()) addressOwner_.assign(kSixteenBitAddresses, -1);
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t& owner = addressOwner_[(address + i) % kSixteenBitAddresses];
    if (owner >= 0 && owner != segment_) {
      s_.slotOverlap = RufProblem{
          RufProblemKind::Incomplete, number_,
          Format("line %d, an %s record, holds data at the 16-bit address %04zX that a record of another segment "
                 "already fills: a stored program has no segments, so one would overwrite the other",
                 number_, KindName(kind_).c_str(), (address + i) % kSixteenBitAddresses)};
      return;
    }
    owner = segment_;
  }
}

void Surveyor::Line(int number, std::string_view line) {
  number_ = number;
  kind_ = kNoKind;
  if (IsDataLine(line)) {
    ++s_.dataLines;
    if (endingLine_ == 0) ++s_.linesToSend;
  }
  switch (ClassifyLine(line)) {
    case RufLineKind::IntelHex:
      IntelHex(line);
      break;
    case RufLineKind::SRecordSkipped:
      Count(SRecordKind(line[1]));
      s_.endsWithEndRecord = line[1] == '7';
      break;
    case RufLineKind::SRecord:
      SRecord(line);
      break;
    case RufLineKind::Comment:
      ++s_.commentLines;
      break;
    case RufLineKind::Unrecognised:
      if (TrimBlanks(line).empty()) {
        ++s_.blankLines;
      } else if (line[0] == '#') {
        ++s_.directiveLines;  // a directive of a later format: passed over
      } else {
        Problem(RufProblemKind::Damaged, "is not a record, comment or directive");
      }
      break;
    case RufLineKind::EraseDirective:
    case RufLineKind::GoDirective:
      ++s_.directiveLines;
      // An erase or go made of letters would reach the radio as bytes
      // nobody chose ("#Erase not needed" is no erase).
      if (!DirectiveBytesValid(line))
        Problem(RufProblemKind::Damaged, line[1] == 'E' ? "is an erase directive whose bytes are not hexadecimal digits"
                                                        : "is a go directive whose bytes are not hexadecimal digits");
      break;
    default:
      ++s_.directiveLines;
      break;
  }
}

void Surveyor::IntelHex(std::string_view line) {
  const DecodedRecord r = DecodeIntelHex(line);
  Count(IntelHexKind(r.type));
  s_.endsWithEndRecord = r.type == kIntelEnd;
  if (r.type == kIntelEnd && intelEndLine_ == 0) intelEndLine_ = number_;
  JudgeDamage(r);
  if (r.length == 0) return;  // never sent, whatever its type
  const bool sound = r.IsSound();
  switch (r.type) {
    case kIntelData:
      Sent(true);
      hasDataRecord_ = true;
      OnWire(r);
      if (sound) AddData(base_ + r.address, r.length);
      MarkSixteenBitAddresses(r.address, r.length);
      break;
    case kIntelSegment:
      Sent(true);
      if (r.length != kAddressRecordLength) {
        Problem(RufProblemKind::Unsupported,
                [&] { return Format("holds %d bytes where the radio takes 2", r.length); });
        break;
      }
      segment_ = DecodeExtendedAddress(line);
      base_ = static_cast<std::uint32_t>(segment_) << 4;
      segmentSet_ = true;
      SegmentOnWire(segment_, r);
      break;
    case kIntelLinear:
      // A linear address of 0 puts the data that follows at the bottom of
      // the address space, after any segment: the radio is told segment 0.
      if (r.length != kAddressRecordLength || DecodeExtendedAddress(line) != 0) {
        Problem(RufProblemKind::Unsupported, [&] {
          return Format(
              "sets the extended linear address %04X, which the radio cannot take: it takes extended "
              "segment addresses (type 02) only",
              DecodeExtendedAddress(line));
        });
        break;
      }
      Sent(true);
      // The radio is told segment 0 only after another segment.
      if (segmentSet_) SegmentOnWire(0, r);
      segment_ = 0;
      base_ = 0;
      break;
    default:
      if (r.type > kIntelLastKnownType) Problem(RufProblemKind::Unsupported, "is a record type the radio cannot take");
      break;  // start addresses (03, 05) mean nothing to the radio
  }
}

void Surveyor::SRecord(std::string_view line) {
  const DecodedRecord r = DecodeSRecord(line);
  Count(line.size() > 1 && r.type != 0xFF ? SRecordKind(line[1]) : kUnknownSRecordKind);
  JudgeDamage(r);
  if (r.type >= 1 && r.type <= 3) ++dataRecordsBeforeCount_;
  switch (r.type) {
    case 3:
      s_.endsWithEndRecord = false;
      Sent(r.length != 0);
      if (r.length != 0) OnWire(r);
      if (r.length > kS3Overhead) {
        hasDataRecord_ = true;
        if (r.IsSound()) {
          const auto& b = r.bytes;
          const std::uint32_t address = std::uint32_t{b[1]} << 24 | std::uint32_t{b[2]} << 16 |
                                        std::uint32_t{b[3]} << 8 | b[4];
          AddData(address, r.length - kS3Overhead);
        }
      }
      return;
    case 1:
    case 2:
      s_.endsWithEndRecord = false;
      Problem(RufProblemKind::Unsupported,
              "is a record type the radio cannot take: it takes S3 records (32-bit addresses) only");
      return;
    case 5:
    case 6:
    case 8:
    case 9:
      // Sent as they stand, and nothing after them is read.
      s_.endsWithEndRecord = r.type >= 8 || (r.length != 0 && CountMatches(r));
      Sent(r.length != 0);
      if (r.length != 0) OnWire(r);
      // One of count 0 is never sent and so ends nothing: the lines after it are sent.
      if (r.length != 0 && endingLine_ == 0) {
        endingLine_ = number_;
        endingKind_ = kind_;
      }
      return;
    default:
      s_.endsWithEndRecord = false;
      Problem(RufProblemKind::Unsupported, "is a record type the radio cannot take");
      return;
  }
}

// An S5 or S6 record counts the data records before it: one whose count is
// right proves the file whole, as an end record does; one whose count is
// wrong says that records were lost or added.
bool Surveyor::CountMatches(const DecodedRecord& r) {
  if (r.type != 5 && r.type != 6) return false;
  const std::size_t countBytes = r.type == 5 ? 2 : 3;
  if (!r.IsSound()) return false;  // its damage is reported as such
  if (r.length != countBytes + 1) {
    Problem(RufProblemKind::Inconsistent, "is a record count of the wrong length");
    return false;
  }
  long count = 0;
  for (std::size_t i = 1; i <= countBytes; ++i) count = count << 8 | r.bytes[i];
  if (count == dataRecordsBeforeCount_) return true;
  Problem(RufProblemKind::Inconsistent, [&] {
    return Format("counts %ld data records where the file has %d before it: records were lost or added", count,
                  dataRecordsBeforeCount_);
  });
  return false;
}

RufSurvey Surveyor::Finish() {
  number_ = 0;
  kind_ = kNoKind;
  for (std::size_t code = 0; code < kindCounts_.size(); ++code)
    if (kindCounts_[code] != 0) s_.recordsByKind[KindName(static_cast<KindCode>(code))] = kindCounts_[code];
  if (!hasDataRecord_) Problem(RufProblemKind::Incomplete, "holds no data record");
  if (!s_.endsWithEndRecord)
    Problem(RufProblemKind::Incomplete,
            "does not end with an end record (Intel-HEX type 01, S7, S8 or S9): it may be cut short");
  return std::move(s_);
}

}  // namespace

RufSurvey SurveyRufFile(RufFile& file) {
  Surveyor surveyor;
  std::string_view line;
  int number = 0;
  while (file.NextLine(line)) surveyor.Line(++number, line);
  RufSurvey survey = surveyor.Finish();
  survey.readError = file.ReadError();
  return survey;
}
