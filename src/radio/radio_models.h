#pragma once
// The radios this program knows, and what their version reply says.

#include <cstdint>
#include <optional>
#include <string_view>

struct RadioModel {
  std::int32_t number;
  const char* statusText;       // shown once the radio is identified
  const char* startCommand;     // sent when the file is for this model
  const char* mismatchMessage;  // shown when it is not
};

inline constexpr std::int32_t kMerrowModel = 720;
inline constexpr std::int32_t kModel750 = 750;

// The row of a known model number; nullptr for any other.
const RadioModel* FindRadioModel(std::int32_t number);
// The row of a radio that names no model.
const RadioModel& TalvoModel();

// The fields of a version reply, read at fixed offsets from its first
// character: the DSP version in thousandths from 4, the model from 9, and a
// '-' at 3 for a Merrow with extended memory. A field that is absent or
// unreadable is nullopt.
struct VersionReply {
  std::optional<std::int64_t> dspVersion;
  std::optional<std::int64_t> model;
  bool extendedMemoryMark = false;
  // A text too short for a model field names no model, whatever it holds.
  bool hasModelField = false;
};
VersionReply ReadVersionReply(std::string_view text);
