// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/identify_report.h"

#include "base/text.h"

std::optional<std::string> AcceptedFileNames(const RadioIdentified& radio) {
  // Only a model in the table has a start command: any other is never updated.
  if (radio.modelName.empty()) return std::nullopt;
  // The model is zero-padded to at least three digits, so model 7 takes "007*.ruf" and model 720
  // takes "720*.ruf".
  return Format("%03d*.ruf", radio.model);
}

std::string DspVersionText(const RadioIdentified& radio) {
  // dspVersion counts thousandths: 1234 gives "1.234", and 1005 gives "1.005", because the
  // remainder is padded to three digits.
  return Format("%u.%03u", radio.dspVersion / 1000, radio.dspVersion % 1000);
}

std::vector<std::string> IdentifyReport(const std::string& label, const RadioIdentified& radio) {
  const std::optional<std::string> files = AcceptedFileNames(radio);
  // The Model line and the Takes files line both follow from whether modelName is empty, so an
  // unknown model always reads "none" for its files.
  return {
      "Radio:           " + label,
      radio.modelName.empty() ? Format("Model:           %d (a model this program does not know)", radio.model)
                              : Format("Model:           %d %s", radio.model, radio.modelName.c_str()),
      "DSP version:     " + DspVersionText(radio),
      std::string("Extended memory: ") +
          (radio.extendedMemory ? "yes (six stored programs: --slot chooses one)" : "no"),
      files ? "Takes files:     " + *files : std::string("Takes files:     none: this program cannot update it"),
  };
}
