#include "radio/radio_models.h"

#include <array>

#include "base/text.h"

namespace {

constexpr std::array<RadioModel, 7> kModels{{
    {720, "Merrow 720", "ZZ\r", "The selected RUF file is not compatible with the Merrow"},
    {740, "Model KR740", "ZZ\r", "The selected RUF file is not compatible with the Model KR740"},
    {750, "Model 750", "ZZ\r", "The selected RUF file is not compatible with the Model 750"},
    {760, "KR-760 Reciever", "ZZ\r", "The selected RUF file is not compatible with the KR-760"},
    {770, "Brisal V Transceiver", "ZZ\r", "The selected RUF file is not compatible with the BRIS-V"},
    {780, "Sarnex 780", "ZZ\r", "The selected RUF file is not compatible with the Sarnex"},
    {781, "Sarnex 2 781", "ZZ\r", "The selected RUF file is not compatible with the Sarnex2"},
}};
constexpr RadioModel kTalvo{710, "Talvo 710", "XX\r", "The selected RUF file is not compatible with the Talvo"};

constexpr std::size_t kSeparatorOffset = 3;
constexpr std::size_t kDspVersionOffset = 4;
constexpr std::size_t kModelOffset = 9;

std::optional<std::int64_t> FieldAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return std::nullopt;
  return ReadLeadingDecimal(text.substr(offset));
}

}  // namespace

const RadioModel* FindRadioModel(std::int32_t number) {
  for (const RadioModel& m : kModels)
    if (m.number == number) return &m;
  return nullptr;
}

const RadioModel& TalvoModel() { return kTalvo; }

VersionReply ReadVersionReply(std::string_view text) {
  VersionReply reply;
  reply.dspVersion = FieldAt(text, kDspVersionOffset);
  reply.model = FieldAt(text, kModelOffset);
  reply.extendedMemoryMark = text.size() > kSeparatorOffset && text[kSeparatorOffset] == '-';
  reply.hasModelField = text.size() >= kModelOffset;
  return reply;
}
