// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radios of one run: the name each goes by in what ruf-flash shows, the
// file of its traffic trace, and the link its operation opens.

#include <string>
#include <vector>

#include "app/cli/cli_options.h"
#include "links/link.h"

// The radio that link settings (update.ini's) name.
RadioTarget TargetOf(const LinkSettings& link);

// "/dev/ttyUSB0" or "ttyUSB0" as given, "192.168.1.123:49152".
std::string RadioLabel(const RadioTarget& radio);

// The trace of each radio, in order: "comms.txt" for a run of one radio, as
// always; with several, "comms-ttyUSB0.txt" (the device's own name) and
// "comms-127.0.0.2-49152.txt", numbered on when two would be the same.
std::vector<std::string> TraceFileNames(const std::vector<RadioTarget>& radios);

// base with the radio's interface and address in place.
LinkSettings LinkSettingsFor(const RadioTarget& radio, LinkSettings base);
