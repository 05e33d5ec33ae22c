// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The poll loops that carry commands to the simulated radio and its replies
// back, until a stop signal arrives.

#include "base/signal_pipe.h"
#include "command_log_file.h"
#include "sim_options.h"
#include "simulated_radio.h"

struct ServeResult {
  int status = 0;       // the process exit status
  bool served = false;  // the link came up and the radio answered on it
};

ServeResult ServePty(const SimOptions& options, SimulatedRadio& radio, SignalPipe& signals, CommandLogFile& log);
ServeResult ServeUdp(const SimOptions& options, SimulatedRadio& radio, SignalPipe& signals, CommandLogFile& log);
