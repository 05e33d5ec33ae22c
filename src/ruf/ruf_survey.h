// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One pass over a RUF file before anything is sent: what it holds, how many
// data lines the transmission will meet, and everything that makes the radio
// unable to take it. The operation start and `ruf-flash check` both judge a
// file by this survey alone, so they never disagree.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ruf/ruf_file.h"

// How far a problem reaches.
enum class RufProblemKind {
  Damaged,       // a record or line is broken: programming and verifying refuse the file
  Inconsistent,  // the file contradicts itself (a record count that is wrong): every mode refuses it
  Unsupported,   // a record the radio cannot take: every mode refuses the file
  Incomplete,    // data would be missing or never sent: every mode refuses the file
};

struct RufProblem {
  RufProblemKind kind = RufProblemKind::Damaged;
  int line = 0;      // 0 for the file as a whole
  std::string text;  // a clause: "line 12, an Intel-HEX data record, has a checksum error (...)"
};

// Only the first problems are kept, so that memory stays flat on a file of
// nothing but damage; the counts go on.
inline constexpr std::size_t kMaxListedProblems = 20;

struct RufSurvey {
  std::int32_t dataLines = 0;    // ':' lines, and 'S' lines whose second byte is present and not 7
  std::int32_t linesToSend = 0;  // of those, the ones before the record that ends the transmission
  // The bytes the sending pass puts on the wire for the file's records, each
  // command with the echo it awaits: the link's speed makes a time of them.
  std::int64_t wireBytes = 0;
  int readError = 0;

  // What the file holds, for the file check.
  std::map<std::string, int> recordsByKind;
  int commentLines = 0;
  int directiveLines = 0;
  int blankLines = 0;
  bool hasData = false;
  std::uint32_t lowAddress = 0;
  std::uint32_t highAddress = 0;  // of the last data byte
  bool endsWithEndRecord = false;

  // Problems in line order (the first kMaxListedProblems), then the file's own.
  std::vector<RufProblem> problems;
  int problemCount = 0;
  // The first problem that refuses the file in every mode, listed or not.
  std::optional<RufProblem> firstEveryModeProblem;
  // With a personality slot the extended addresses are not sent, so data of
  // two segments at the same 16-bit address would land on each other.
  std::optional<RufProblem> slotOverlap;

  // Why a file must not be sent, or nullopt. Programming and verifying
  // (comparing) refuse every problem: a line that cannot be read is a line
  // that is neither written nor compared. A test run refuses only the ones
  // that make it meaningless whatever the radio answers.
  std::optional<RufProblem> Refusal(bool comparing) const;
  bool IsSound() const { return problemCount == 0 && readError == 0; }
};

RufSurvey SurveyRufFile(RufFile& file);

// The model number a file name carries in its first three characters.
std::int32_t ModelFromFileName(const std::string& path);

// The first words of a refusal of this kind, before the problem's own text.
const char* RefusalLead(RufProblemKind kind);
