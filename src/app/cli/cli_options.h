#pragma once
// The command line of ruf-flash.

#include <optional>
#include <string>
#include <vector>

enum class CliCommand { Program, Verify, Test, Check, Ports, Help, Version };

struct CliOptions {
  CliCommand command = CliCommand::Help;
  std::string file;
  std::optional<std::string> port;
  std::optional<std::string> udpHost;
  std::optional<int> udpPort;
  std::optional<int> passcode;
  std::optional<int> ignoreErrors;  // --ignore-errors 1, --check-errors 0
  std::optional<int> slot;          // 1..6, -1 for cancel
  bool eraseAgreed = false;         // test: the user knows the radio is erased
  std::optional<std::string> bindAddress;
  std::optional<int> waitSeconds;  // ports --wait: how long to wait for a new port
};

inline constexpr int kDefaultPortWaitSeconds = 60;
inline constexpr int kMaxPortWaitSeconds = 3600;

// Parses the arguments after the program name; an error message on failure.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliUsage;
