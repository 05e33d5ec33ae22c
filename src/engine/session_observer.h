#pragma once
// What a front end asks of a flash session, and what the session tells it.

#include <cstdint>
#include <string>
#include <string_view>

#include "links/link.h"

enum class Mode {
  Program,  // write the file into the radio's flash
  Verify,   // compare the radio's flash with the file
  Test,     // send the file and take every reply as it comes
};

// "STOP ON ERRORS" as the settings file holds it: 0 every answer is checked,
// 1 none is and the result cannot be judged. Any other value, from a file
// edited by hand, checks the answers but keeps the long response periods.
struct ErrorChecking {
  std::int32_t value = 0;
  bool Ignored() const { return value == 1; }
  bool Full() const { return value == 0; }
};

struct FlashRequest {
  Mode mode = Mode::Program;
  std::string filePath;
  ErrorChecking errorChecking;
  LinkSettings link;
};

// How an operation ended.
enum class Outcome {
  Completed,      // the end of the file was reached: the counts tell success
  CommFailure,    // the radio went silent
  ModelRefused,   // the file is for another model
  ModelUnknown,   // the radio named a model this program does not know
  SlotCancelled,  // the extended-memory question was cancelled
  FileRefused,    // the file cannot go where the radio was asked to put it
  Aborted,        // stopped from outside
};

struct SessionResult {
  Outcome outcome = Outcome::Completed;
  Mode mode = Mode::Program;
  std::int32_t failureFlag = 0;
  std::int32_t checksumErrors = 0;
  // Errors were checked, so success can be told from failure.
  bool judged = true;
  bool Succeeded() const { return outcome == Outcome::Completed && failureFlag == 0 && checksumErrors == 0; }
};

class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  // The log of the operation starts afresh; then text is appended to it,
  // line ends included.
  virtual void OnLogCleared() = 0;
  virtual void OnLogAppended(std::string_view text) = 0;
  // The text of status pane 0 (progress), 1 (the radio) or 2 (the mode).
  virtual void OnStatus(int pane, std::string_view text) = 0;
  // Data lines processed of the total counted, at every step.
  virtual void OnProgress(std::int64_t done, std::int64_t total) = 0;
  // The radio holds six stored programs: the front end answers with
  // ChooseSlot or CancelSlot, at once or later.
  virtual void OnSlotChoiceNeeded() = 0;
  // Something the user must read now (a message box).
  virtual void OnMessage(std::string_view text) = 0;
  virtual void OnBeep() = 0;
  // The operation is over; reported once per operation that started.
  virtual void OnFinished(const SessionResult& result) = 0;
};
