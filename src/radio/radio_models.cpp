// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/radio_models.h"

#include <array>
#include <limits>

#include "base/text.h"

namespace {

// Rows that stop at the message take the defaults. Only 720 offers stored programs (6), and only
// 750 repeats its start command.
constexpr std::array<RadioModel, 7> kModels{{
    {720, "Merrow 720", "ZZ\r", "The selected RUF file is not compatible with the Merrow", false, 6},
    {740, "Model KR740", "ZZ\r", "The selected RUF file is not compatible with the Model KR740"},
    {750, "Model 750", "ZZ\r", "The selected RUF file is not compatible with the Model 750", true, 0},
    {760, "KR-760 Reciever", "ZZ\r", "The selected RUF file is not compatible with the KR-760"},
    {770, "Brisal V Transceiver", "ZZ\r", "The selected RUF file is not compatible with the BRIS-V"},
    {780, "Sarnex 780", "ZZ\r", "The selected RUF file is not compatible with the Sarnex"},
    {781, "Sarnex 2 781", "ZZ\r", "The selected RUF file is not compatible with the Sarnex2"},
}};
// The Talvo row is not in kModels, so FindRadioModel never returns it; only TalvoModel and
// RadioForFiles reach it.
constexpr RadioModel kTalvo{710, "Talvo 710", "XX\r", "The selected RUF file is not compatible with the Talvo"};

constexpr std::size_t kSeparatorOffset = 3;
constexpr std::size_t kDspVersionOffset = 4;
constexpr std::size_t kModelOffset = 9;

// A 32-bit field, signed or not: a negative DSP version is stored as the
// unsigned number it is, as it always was.
constexpr std::int64_t kMinDspVersion = std::numeric_limits<std::int32_t>::min();
// The range runs from int32 min to uint32 max. Both "-1" and "4294967295" are accepted, and
// 4294967296 makes the field unreadable.
constexpr std::int64_t kMaxDspVersion = std::numeric_limits<std::uint32_t>::max();

// The field at offset: nullopt when it is absent, a number when one is there
// in [low, high], and a failure when something else is there.
struct Field {
  // readable starts true, so an absent field ({}) does not refuse the reply.
  bool readable = true;
  std::optional<std::int64_t> value;
};
Field FieldAt(std::string_view text, std::size_t offset, std::int64_t low, std::int64_t high) {
  // A field of blanks alone counts as absent, not unreadable: in "VER 1234    " the model is
  // nullopt.
  if (offset >= text.size() || TrimBlanks(text.substr(offset)).empty()) return {};
  const std::optional<std::int64_t> value = ReadLeadingDecimal(text.substr(offset));
  // Text at the offset that holds no readable number, or a number outside [low, high], marks the
  // field unreadable, and that refuses the whole reply.
  if (!value || *value < low || *value > high) return {false, std::nullopt};
  return {true, value};
}

}  // namespace

const RadioModel* FindRadioModel(std::int32_t number) {
  for (const RadioModel& m : kModels)
    if (m.number == number) return &m;
  return nullptr;
}

const RadioModel& TalvoModel() { return kTalvo; }

const RadioModel* RadioForFiles(std::int32_t fileModel) {
  // 710 is tested first because kTalvo sits outside the table FindRadioModel searches.
  return fileModel == kTalvo.number ? &kTalvo : FindRadioModel(fileModel);
}

std::string ModelMismatchText(const RadioModel& radio, std::int32_t fileModel, std::string_view filePath) {
  const std::size_t slash = filePath.find_last_of('/');
  // Only '/' separates directories here: "dir/720x.ruf" gives "720x.ruf".
  const std::string_view name = slash == std::string_view::npos ? filePath : filePath.substr(slash + 1);
  // The model is what the name's first three characters say.
  const std::string gives = ReadLeadingDecimal(name.substr(0, 3)) ? Format("gives model %d", fileModel)
                                                                  : "begins with no model number";
  // %03d pads the model number to three digits in the pattern, e.g. 720 gives "720*.ruf".
  return Format(
      "%s: the radio is model %d (%s), and the file's name, %s, %s. A radio takes only a file whose name "
      "begins with its model number: %03d*.ruf for this one.",
      radio.mismatchMessage, radio.number, radio.statusText, EscapeControlCharacters(name).c_str(), gives.c_str(),
      radio.number);
}

std::optional<VersionReply> ReadVersionReply(std::string_view text) {
  if (!text.starts_with("VER")) return std::nullopt;
  const Field dsp = FieldAt(text, kDspVersionOffset, kMinDspVersion, kMaxDspVersion);
  const Field model = FieldAt(text, kModelOffset, 0, kMaxModelNumber);
  if (!dsp.readable || !model.readable) return std::nullopt;
  VersionReply reply;
  reply.dspVersion = dsp.value;
  reply.model = model.value;
  // "VER-1234 720" gives the mark, DSP 1234 from offset 4 and model 720 from offset 9.
  reply.extendedMemoryMark = text.size() > kSeparatorOffset && text[kSeparatorOffset] == '-';
  reply.hasModelField = text.size() >= kModelOffset;
  return reply;
}
