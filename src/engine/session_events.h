// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a front end asks of a flash session, and the events the session
// reports of each operation: it started, the radio was identified, lines
// were processed, a line for the log, the slot question, it finished. Each
// event names the operation it belongs to; a front end composes what it
// shows (the status panes, a progress bar, a line of JSON) from them alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/time_estimate.h"
#include "links/link.h"

enum class Mode {
  Program,   // write the file into the radio's flash
  Verify,    // compare the radio's flash with the file
  Test,      // send the file and take every reply as it comes
  Identify,  // ask the radio its version, and nothing else: no file
};

// Whether the radio's answers decide what happens. "STOP ON ERRORS" in the
// settings file holds it as a number; only the settings know the numbers.
enum class ErrorChecking {
  Checked,                 // every answer is checked
  Ignored,                 // no answer is examined: the result cannot be judged
  CheckedWithLongPeriods,  // checked, but the radio has the long response periods
};

struct FlashRequest {
  Mode mode = Mode::Program;
  std::string filePath;
  ErrorChecking errorChecking = ErrorChecking::Checked;
  LinkSettings link;
  // A program that succeeds with its answers judged is read back at once by a
  // verify of the same file, as the second half of the same operation: an
  // echo proves the radio received a record, not that its flash holds it.
  bool verifyAfterProgram = false;
};

// How an operation ended.
enum class Outcome {
  Refused,        // before anything reached the radio: the file, the link or the request
  Completed,      // the end of the file was reached: the counts tell success
  Identified,     // an identification got its version reply
  CommFailure,    // the radio went silent, or restarted
  ModelRefused,   // the file is for another model
  ModelUnknown,   // the radio named a model this program does not know
  SlotCancelled,  // the extended-memory question was cancelled
  FileRefused,    // the file cannot go where the radio was asked to put it
  Aborted,        // stopped from outside
};

// What an operation stopped now leaves in the radio's flash: a person acts
// on each differently.
enum class LeftInRadio {
  AsItWas,           // nothing was erased or written
  Erased,            // the program area was erased (a test run), nothing written
  PartlyProgrammed,  // erased and partly written: it may not start
  Programmed,        // every record written and echoed; the verify after it had not ended
};

// Why an operation ended, decided where it ends: a script or a person acts
// on each differently.
enum class EndCause {
  Completed,       // the end of the file, every record as it should be
  Identified,      // an identification got its answer
  FileRefused,     // the file or the request cannot be sent as asked: detail says why
  LinkNotOpened,   // the port or the socket could not be opened: detail says why
  OtherModel,      // the radio is of another model than the file's name gives
  UnknownModel,    // the radio named a model this program does not know
  SlotNotChosen,   // the stored-program question was cancelled
  NoVersionReply,  // the radio never answered the version query
  RadioSilent,     // the radio stopped answering: the line and the tries
  RadioRestarted,  // it greeted with its version while it was being sent the file
  LinkLost,        // the port or the network went away: detail has the system's reason
  RecordsGivenUp,  // a program: records the radio never echoed right
  FlashDiffers,    // a verify: records whose flash differs
  FileFailed,      // the file was damaged or changed while it was sent: detail says how
  Interrupted,     // stopped from outside: detail says by what
  TestRun,         // a test run: no answer judged
  ErrorsIgnored,   // the answers went unchecked: nothing judged
};

// A record the radio never took (a program) or whose flash differs (a
// verify): where its bytes go, and the file's line.
struct FailedRecord {
  int line = 0;               // counting from 1
  std::uint32_t address = 0;  // of its first byte, its segment included
  std::uint32_t length = 0;   // bytes
};

struct SessionResult {
  Outcome outcome = Outcome::Completed;
  Mode mode = Mode::Program;
  // A line was given up, or the file failed the operation.
  bool failed = false;
  std::int32_t checksumErrors = 0;
  // Errors were checked, so success can be told from failure.
  bool judged = true;
  // The radio answered the version query: it is there, whatever came after.
  bool radioAnswered = false;
  // The records given up, in file order.
  std::vector<FailedRecord> failedRecords;
  // What the operation did to the radio's flash: for one that ended before
  // its end (a silence, a stop), what it left there.
  LeftInRadio left = LeftInRadio::AsItWas;
  // Why the file failed an operation that sent it, a sentence that names its
  // line (a test run of a damaged file); empty when it did not.
  std::string fileFault;
  // Why it ended, in a word and its details: the system's reason, the
  // refusal, the file's fault; for a silence, the line (0: before any line
  // of the file) and the sendings it went unanswered.
  EndCause cause = EndCause::Completed;
  std::string causeDetail;
  int silentLine = 0;
  int tries = 0;
  // The verify half of a program that succeeded: mode is Verify, and the
  // flash holds the program whatever this half found.
  bool followsProgram = false;
  bool Succeeded() const {
    return (outcome == Outcome::Completed && !failed && checksumErrors == 0) || outcome == Outcome::Identified;
  }
};

// Operations are numbered from 1 in the order they start.
using OperationId = std::uint64_t;

struct OperationStarted {
  OperationId operation = 0;
  Mode mode = Mode::Program;
  std::string filePath;
  std::int32_t totalLines = 0;  // the data lines counted in the file
  // What the file's records and their echoes take on the link at its speed;
  // none without a file, or over UDP.
  std::optional<WireTime> wireTime;
  // The verify half of the operation begins (mode is Verify): its program
  // half succeeded.
  bool followsProgram = false;
};

struct RadioIdentified {
  OperationId operation = 0;
  std::int32_t model = 0;
  // The model's name as the status bar shows it ("Merrow 720"); empty for a
  // model this program does not know.
  std::string modelName;
  std::uint32_t dspVersion = 0;  // in thousandths
  std::string dspVersionText;    // "DSP VERSION 1.234"
  bool extendedMemory = false;
};

struct LinesProcessed {
  OperationId operation = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
};

enum class LogLevel {
  Info,     // what the operation does
  Warning,  // something the operation goes on without (a trace that cannot be written)
  Error,    // why the operation cannot go on, or fails
};

struct LogLine {
  OperationId operation = 0;
  LogLevel level = LogLevel::Info;
  std::string_view text;  // the log's own text, line ends included
};

struct OperationFinished {
  OperationId operation = 0;
  SessionResult result;
};

class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  virtual void OnStarted(const OperationStarted& event) = 0;
  // The radio's model as the operation takes it: once the slot question is
  // answered, and before a model mismatch is said.
  virtual void OnIdentified(const RadioIdentified& event) = 0;
  virtual void OnProgress(const LinesProcessed& event) = 0;
  virtual void OnLog(const LogLine& event) = 0;
  // Something the user must read now: a refusal, a model mismatch.
  virtual void OnMessage(OperationId operation, std::string_view text) = 0;
  // The radio holds six stored programs: the front end answers with
  // ChooseSlot or CancelSlot, at once or later.
  virtual void OnSlotQuestion(OperationId operation) = 0;
  // Said once for each operation that started.
  virtual void OnFinished(const OperationFinished& event) = 0;
  // The radio left a command unanswered for its period: it goes again, as
  // sending number sending of at most sendings.
  virtual void OnSilence(OperationId /*operation*/, int /*sending*/, int /*sendings*/) {}
  // A record was given up: the radio never echoed it right.
  virtual void OnRecordFailed(OperationId /*operation*/, const FailedRecord& /*record*/) {}
  // A command sent or a reply examined, as the traffic trace has it, without
  // its line end; also while the trace cannot be written.
  virtual void OnTraffic(OperationId /*operation*/, std::string_view /*line*/) {}
};
