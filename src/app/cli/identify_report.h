// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What "ruf-flash identify" prints of a radio that answered its version
// query.

#include <optional>
#include <string>
#include <vector>

#include "engine/session_events.h"

// The file names the radio takes, by the rule every update keeps: a file is
// for the model its name's first three characters form, so a Merrow 720
// takes "720*.ruf". nullopt for a model this program cannot update.
std::optional<std::string> AcceptedFileNames(const RadioIdentified& radio);

// "1.234" of "DSP VERSION 1.234".
std::string DspVersionText(const RadioIdentified& radio);

// The report's lines, the radio's label first.
std::vector<std::string> IdentifyReport(const std::string& label, const RadioIdentified& radio);
