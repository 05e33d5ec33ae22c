// SPDX-License-Identifier: GPL-3.0-or-later
// The file survey, the line reader and the line decoder on any bytes. Beyond
// what the sanitizers catch: the reader loses and adds nothing, the counts of
// the survey agree with each other, and a record the decoder calls sound is
// exactly the text it was decoded from.

#include <algorithm>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "ruf/ruf_file.h"
#include "ruf/ruf_line.h"
#include "ruf/ruf_survey.h"
#include "support/temp_files.h"

namespace {

// The problems of the file as a whole: no data record, no end record.
constexpr std::size_t kMaxFileProblems = 2;

std::string HexUpper(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
  return out;
}

// The line without its line end, as the decoder sees a record.
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

void CheckRecord(std::string_view line, const DecodedRecord& r, std::string_view lead, std::size_t declared) {
  FUZZ_CHECK(r.byteCount <= r.bytes.size());
  FUZZ_CHECK(r.byteCount <= declared);
  if (r.length != 0) FUZZ_CHECK(!r.fits || r.byteCount == declared);
  if (r.length == 0 || !r.IsSound() || r.extraCharacters) return;
  // A sound record is its lead, its bytes and its checksum, then blanks only.
  const std::string expected = Upper(lead) + HexUpper(r.bytes.data(), r.byteCount) + HexUpper(&r.fileChecksum, 1);
  const std::string_view text = WithoutLineEnd(line);
  FUZZ_CHECK(text.size() >= expected.size());
  FUZZ_CHECK(Upper(text.substr(0, expected.size())) == expected);
  FUZZ_CHECK(text.find_first_not_of(" \t", expected.size()) == std::string_view::npos);
}

void CheckLine(const std::string& kept) {
  // A copy of exactly the line's size: a read past its end is one ASan sees.
  const auto exact = std::make_unique<char[]>(kept.size());
  std::copy(kept.begin(), kept.end(), exact.get());
  const std::string_view line(exact.get(), kept.size());

  const RufLineKind kind = ClassifyLine(line);
  if (kind == RufLineKind::IntelHex) FUZZ_CHECK(IsDataLine(line));
  const DecodedRecord intel = DecodeIntelHex(line);
  if (!line.empty() && line[0] == ':') CheckRecord(line, intel, ":", std::size_t{intel.length} + 4);
  const DecodedRecord srecord = DecodeSRecord(line);
  if (kind == RufLineKind::SRecord && srecord.type <= 0xF)
    CheckRecord(line, srecord, std::string_view(line.data(), 2), srecord.length);
  DecodeExtendedAddress(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TempDir dir("ruf-survey-fuzz");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string path = dir.Write("720-x.ruf", input);

  RufFile file;
  FUZZ_CHECK(file.Open(path));
  const RufSurvey survey = SurveyRufFile(file);
  FUZZ_CHECK(survey.readError == 0);
  FUZZ_CHECK(survey.linesToSend >= 0 && survey.linesToSend <= survey.dataLines);
  FUZZ_CHECK(survey.problems.size() <= kMaxListedProblems + kMaxFileProblems);
  FUZZ_CHECK(static_cast<std::size_t>(survey.problemCount) >= survey.problems.size());
  FUZZ_CHECK(survey.IsSound() == (survey.problemCount == 0));
  FUZZ_CHECK(survey.problems.empty() == (survey.problemCount == 0));
  // Whatever refuses the file in every mode refuses it for programming too.
  FUZZ_CHECK(!survey.Refusal(false) || survey.Refusal(true));
  if (survey.firstEveryModeProblem) FUZZ_CHECK(survey.firstEveryModeProblem->kind != RufProblemKind::Damaged);
  if (survey.hasData) FUZZ_CHECK(survey.lowAddress <= survey.highAddress);

  // The lines read again hold the file, every byte once, and each ends at
  // its own line end.
  FUZZ_CHECK(file.Open(path));
  std::string line;
  std::string joined;
  int dataLines = 0;
  bool anyCut = false;
  while (file.ReadLine(line)) {
    const std::string_view body = WithoutLineEnd(line);
    FUZZ_CHECK(body.find_first_of("\r\n") == std::string_view::npos);
    FUZZ_CHECK(line.size() - body.size() <= 2);
    if (line.size() - body.size() == 2) FUZZ_CHECK(line.ends_with("\r\n"));
    anyCut = anyCut || body.size() >= kMaxKeptLineLength;
    if (IsDataLine(line)) ++dataLines;
    CheckLine(line);
    joined += line;
  }
  FUZZ_CHECK(dataLines == survey.dataLines);
  if (!anyCut) FUZZ_CHECK(joined == input);
  return 0;
}
