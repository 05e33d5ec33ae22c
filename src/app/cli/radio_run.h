// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// program, verify, test and identify: one operation on every radio named,
// all at once on one event loop, one session a radio. Its exit status.

#include "app/cli/cli_options.h"

class QCoreApplication;

int RunOnRadios(const CliOptions& options, QCoreApplication& app);
