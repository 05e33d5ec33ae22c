#pragma once
// The state of the current operation. One instance lives as long as the main
// window; fields keep their values from one operation to the next unless an
// operation start or a mode command resets them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ruf/ruf_file.h"
#include "ruf/ruf_survey.h"

enum class LineResult : int { EndOfFile = 1, Wait = 2, Next = 3 };

// Values of UpdateSession::mode. Its low byte is the command byte of data records.
inline constexpr std::int32_t kModeProgram = 'B';
inline constexpr std::int32_t kModeVerify = 'V';
inline constexpr std::int32_t kModeTest = 0x99;
inline constexpr std::int32_t kModeQuery = '?';

inline constexpr std::int32_t kDefaultResponseTimeoutMs = 10000;
inline constexpr std::int32_t kEraseResponseTimeoutMs = 40000;

struct UpdateSession {
  std::int32_t mode = kModeProgram;
  std::int32_t fileModel = 99999;
  RufFile file;
  std::int32_t totalLines = 0;
  std::int32_t linesToSend = 0;   // data lines the survey expects this pass to read
  std::int32_t dataLinesRead = 0;
  std::optional<RufProblem> slotOverlap;  // why the file cannot go to a personality slot
  std::uint32_t linesProcessed = 0;
  std::int64_t startTime = 0;
  std::int32_t responseTimeoutMs = kDefaultResponseTimeoutMs;
  // The command being sent needs longer than the radio's usual answer time
  // (an erase, the start of the new program): it keeps its period even when
  // errors are checked.
  bool longPeriodAsked = false;
  std::int32_t personality = 0;  // 1..6 slot, 0 none asked, -1 cancelled
  std::int32_t radioModel = 0;
  std::uint32_t dspVersion = 0;
  std::uint8_t repeatStartCommand = 0;
  std::uint8_t resendLine = 0;
  std::int8_t checksumRetries = 0;
  std::int8_t timeoutRetries = 0;
  std::int32_t checksumErrors = 0;
  std::int32_t failureFlag = 0;
  std::uint8_t expectedChecksum = 0;
  std::int32_t extAddr = 0;
  // The segment the radio was last sent, while it is sure to hold it: unknown
  // at the start of an operation and after any resend.
  std::optional<std::int32_t> segmentSent;
  // Answers to record commands, to tell a late echo of the record before from
  // the current record's own: each sending of a record is answered once, in
  // order, unless the answer is lost.
  int recordSendings = 0;      // of the current record
  int recordAnswers = 0;       // ':' replies taken as the current record's
  int lateEchoesExpected = 0;  // sendings of the record before still unanswered
  std::uint8_t lateEchoChecksum = 0;
  std::string lineBuffer;
  std::string savedLine;
  std::array<std::uint8_t, 256> commandBuffer{};
  std::int32_t outcomeShowing = 0;
};
