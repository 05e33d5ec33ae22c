// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/json_events.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "app/cli/identify_report.h"
#include "base/text.h"
#include "engine/failed_ranges.h"

namespace {

// Passing the explicit size means the view need not end in a null byte.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Every per-radio event begins with these two fields, and each builder below adds its own.
QJsonObject Event(const char* name, const std::string& radio) { return {{"event", name}, {"radio", Text(radio)}}; }

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::Program:
      return "program";
    case Mode::Verify:
      return "verify";
    case Mode::Test:
      return "test";
    case Mode::Identify:
      return "identify";
  }
  // A value outside the listed enumerators falls through to "program".
  return "program";
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

}  // namespace

// These strings are what a JSON reader matches, so renaming one changes the output format.
const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Refused:
      return "refused";
    case Outcome::Completed:
      return "completed";
    case Outcome::Identified:
      return "identified";
    case Outcome::CommFailure:
      return "comm-failure";
    case Outcome::ModelRefused:
      return "model-refused";
    case Outcome::ModelUnknown:
      return "model-unknown";
    case Outcome::SlotCancelled:
      return "slot-cancelled";
    case Outcome::FileRefused:
      return "file-refused";
    case Outcome::Aborted:
      return "aborted";
  }
  // A value outside the listed outcomes reads as "refused".
  return "refused";
}

const char* CauseName(EndCause cause) {
  switch (cause) {
    case EndCause::Completed:
      return "completed";
    case EndCause::Identified:
      return "identified";
    case EndCause::FileRefused:
      return "file-refused";
    case EndCause::LinkNotOpened:
      return "link-not-opened";
    case EndCause::OtherModel:
      return "other-model";
    case EndCause::UnknownModel:
      return "unknown-model";
    case EndCause::SlotNotChosen:
      return "slot-not-chosen";
    case EndCause::NoVersionReply:
      return "no-version-reply";
    case EndCause::RadioSilent:
      return "radio-silent";
    case EndCause::RadioRestarted:
      return "radio-restarted";
    case EndCause::LinkLost:
      return "link-lost";
    case EndCause::RecordsGivenUp:
      return "records-given-up";
    case EndCause::FlashDiffers:
      return "flash-differs";
    case EndCause::FileFailed:
      return "file-failed";
    case EndCause::Interrupted:
      return "interrupted";
    case EndCause::TestRun:
      return "test-run";
    case EndCause::ErrorsIgnored:
      return "errors-ignored";
  }
  // A value outside the listed causes reads as "completed".
  return "completed";
}

QJsonObject StartedJson(const std::string& radio, const OperationStarted& event) {
  QJsonObject o = Event("started", radio);
  o["mode"] = ModeName(event.mode);
  // An identification has no file and no line count, so these fields are left out, not set to
  // null.
  if (event.mode != Mode::Identify) {
    o["file"] = Text(event.filePath);
    o["totalLines"] = event.totalLines;
  }
  if (event.wireTime) {
    // Rounding to the millisecond: 12.34567 s becomes 12346 / 1000, which is 12.346.
    o["estimatedSeconds"] = std::round(event.wireTime->seconds * 1000) / 1000;  // to the millisecond
    o["baud"] = event.wireTime->baud;
  }
  return o;
}

QJsonObject IdentifiedJson(const std::string& radio, const RadioIdentified& event) {
  QJsonObject o = Event("identified", radio);
  o["model"] = event.model;
  // An unknown model gets null, not an empty string, just as files gets null below.
  o["modelName"] = event.modelName.empty() ? QJsonValue() : QJsonValue(Text(event.modelName));
  o["dspVersion"] = Text(DspVersionText(event));
  o["extendedMemory"] = event.extendedMemory;
  const std::optional<std::string> files = AcceptedFileNames(event);
  o["files"] = files ? QJsonValue(Text(*files)) : QJsonValue();
  return o;
}

QJsonObject ProgressJson(const std::string& radio, const LinesProcessed& event) {
  QJsonObject o = Event("progress", radio);
  // The erase and go lines are processed but not counted in the total.
  o["done"] = static_cast<qint64>(std::min(event.done, event.total));
  o["total"] = static_cast<qint64>(event.total);
  return o;
}

QJsonObject LogJson(const std::string& radio, const LogTextLine& line) {
  QJsonObject o = Event("log", radio);
  o["level"] = LevelName(line.level);
  o["text"] = Text(line.text);
  return o;
}

QJsonObject MessageJson(const std::string& radio, std::string_view text) {
  QJsonObject o = Event("message", radio);
  o["text"] = Text(text);
  return o;
}

QJsonObject RecordFailedJson(const std::string& radio, const FailedRecord& record) {
  QJsonObject o = Event("record-failed", radio);
  o["line"] = record.line;
  // The address and length go out as qint64, an integer type QJsonValue accepts.
  o["address"] = static_cast<qint64>(record.address);
  o["length"] = static_cast<qint64>(record.length);
  return o;
}

QJsonObject FinishedJson(const std::string& radio, const RadioEnd& end) {
  QJsonObject o = Event("finished", radio);
  SessionResult refused;
  refused.outcome = Outcome::Refused;
  // With no result, the fields below come from a default SessionResult whose outcome is Refused,
  // so outcome reads "refused" and the counts keep their defaults.
  const SessionResult result = end.result.value_or(refused);
  o["outcome"] = OutcomeName(result.outcome);
  // A run refused before any operation started was refused for its request.
  o["cause"] = end.result ? CauseName(result.cause) : "request-refused";
  if (!result.causeDetail.empty()) o["causeDetail"] = Text(result.causeDetail);
  // silentLine and tries appear only when the cause is RadioSilent.
  if (result.cause == EndCause::RadioSilent) {
    o["silentLine"] = result.silentLine;
    o["tries"] = result.tries;
  }
  o["exitStatus"] = end.exitStatus;
  o["succeeded"] = end.exitStatus == 0;
  // judged is false whenever no operation started, whatever the default result holds.
  o["judged"] = end.result.has_value() && result.judged;
  o["radioAnswered"] = result.radioAnswered;
  o["errors"] = result.checksumErrors;
  QJsonArray ranges;
  // MergeFailedRecords groups the failed records into ranges, and each range gives its first and
  // last address and its first and last file line.
  for (const FailedRange& range : MergeFailedRecords(result.failedRecords)) {
    ranges.append(QJsonObject{{"first", static_cast<qint64>(range.first)},
                              {"last", static_cast<qint64>(range.last)},
                              {"firstLine", range.firstLine},
                              {"lastLine", range.lastLine}});
  }
  o["differingRanges"] = ranges;
  o["seconds"] = std::round(end.seconds * 1000) / 1000;  // to the millisecond
  return o;
}

QJsonObject RunFinishedJson(int exitStatus, std::size_t radios) {
  // The run-finished event carries no radio field because it describes the whole run; radios is
  // how many took part.
  return {{"event", "run-finished"}, {"exitStatus", exitStatus}, {"radios", static_cast<qint64>(radios)}};
}

std::string JsonLine(const QJsonObject& object) {
  const std::string compact = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
  // The writer escapes C0 controls but lets DEL and the C1 controls (U+0080
  // to U+009F, C2 80 to C2 9F) through as they are, and a terminal that shows
  // the line takes them as commands. Outside strings JSON is plain ASCII, so
  // every one of them is in a string, where \u00XX says the same.
  std::string line;
  line.reserve(compact.size() + 1);
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const auto byte = static_cast<unsigned char>(compact[i]);
    // At the end of the text, next is 0, which lies outside 0x80 to 0x9F, so a final C2 byte is
    // copied as it is.
    const auto next = i + 1 < compact.size() ? static_cast<unsigned char>(compact[i + 1]) : 0;
    if (byte == 0x7F) {
      line += "\\u007f";
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      line += Format("\\u%04x", next);
      ++i;
    } else {
      line += compact[i];
    }
  }
  // The appended line feed is why each event takes exactly one line of output.
  line += '\n';
  return line;
}
