// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radios this program knows, and what their version reply says.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct RadioModel {
  std::int32_t number;
  const char* statusText;       // shown once the radio is identified
  const char* startCommand;     // sent when the file is for this model
  const char* mismatchMessage;  // shown when it is not
  // The radio may miss its start command: it is sent again on each silence.
  bool repeatsStartCommand = false;
  // The stored programs a radio of this model offers when its version
  // reply carries the extended-memory mark; 0: it has none.
  int storedPrograms = 0;
};

// The row of a known model number; nullptr for any other.
const RadioModel* FindRadioModel(std::int32_t number);
// The row of a radio that names no model.
const RadioModel& TalvoModel();
// The row of the radio that takes files of this model, as a file's name
// gives it: a row of the table, or the Talvo's (710); nullptr for any other.
const RadioModel* RadioForFiles(std::int32_t fileModel);

// The refusal of a file for another model: the row's own message, then which
// model the radio is, which the file's name (the last part of filePath)
// gives, and the rule that decides.
std::string ModelMismatchText(const RadioModel& radio, std::int32_t fileModel, std::string_view filePath);

// The fields of a version reply, read at fixed offsets from its first
// character: the DSP version in thousandths from 4, the model from 9, and a
// '-' at 3 for a Merrow with extended memory. A field that is absent (its
// offset at or past the end of the text, or nothing but blanks there) is
// nullopt.
struct VersionReply {
  std::optional<std::int64_t> dspVersion;
  std::optional<std::int64_t> model;
  bool extendedMemoryMark = false;
  // A text too short for a model field names no model, whatever it holds.
  bool hasModelField = false;
};

// A model number is what three digits say, as a file's name carries it.
inline constexpr std::int64_t kMaxModelNumber = 999;

// The fields of text, or nullopt when it is no version reply: it does not
// begin with "VER", or a field that is there holds no number in its range (a
// model of 0 to kMaxModelNumber, a DSP version that 32 bits hold). Such a
// text may look like one ("VERSION 1.2.3", or noise with digits beyond any
// number), but read as one it would name a radio that never answered.
std::optional<VersionReply> ReadVersionReply(std::string_view text);
