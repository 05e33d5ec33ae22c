// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The events of --json, one object each (docs/JSON.md describes every field).

#include <QJsonObject>
#include <string>
#include <string_view>

#include "app/cli/log_lines.h"
#include "app/cli/radio_report.h"
#include "engine/session_events.h"

// "completed", "comm-failure", ...: the outcome as a program matches it.
const char* OutcomeName(Outcome outcome);
// The `cause` of a finished event.
const char* CauseName(EndCause cause);

QJsonObject StartedJson(const std::string& radio, const OperationStarted& event);
QJsonObject IdentifiedJson(const std::string& radio, const RadioIdentified& event);
QJsonObject ProgressJson(const std::string& radio, const LinesProcessed& event);
QJsonObject LogJson(const std::string& radio, const LogTextLine& line);
QJsonObject MessageJson(const std::string& radio, std::string_view text);
QJsonObject RecordFailedJson(const std::string& radio, const FailedRecord& record);
QJsonObject FinishedJson(const std::string& radio, const RadioEnd& end);
QJsonObject RunFinishedJson(int exitStatus, std::size_t radios);

// The object on one line, its line feed included.
std::string JsonLine(const QJsonObject& object);
