// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_log_file.h"

bool CommandLogFile::Open(const std::string& path) {
  // The "e" in the mode is the glibc close-on-exec flag, so child processes do not inherit the
  // log; "w" empties any log left by an earlier run.
  file_.reset(std::fopen(path.c_str(), "we"));
  return file_ != nullptr;
}

void CommandLogFile::Write(const std::vector<CommandBytes>& commands) {
  if (!file_ || commands.empty()) return;
  for (const CommandBytes& command : commands) {
    for (std::size_t i = 0; i < command.size(); ++i) {
      std::fprintf(file_.get(), i == 0 ? "%02X" : " %02X", command[i]);
    }
    std::fputc('\n', file_.get());
  }
  std::fflush(file_.get());
}
