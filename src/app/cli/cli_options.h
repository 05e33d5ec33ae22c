// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of ruf-flash.

#include <optional>
#include <string>
#include <vector>

#include "links/link.h"

enum class CliCommand { Program, Verify, Test, Identify, Check, Ports, Help, Version };

// One radio named on the command line by --port or --udp.
struct RadioTarget {
  LinkKind kind = LinkKind::Serial;
  std::string port;  // serial: the name as given
  std::string host;  // udp: the radio's address or host name
  int udpPort = 0;
  static RadioTarget Serial(std::string port) { return {LinkKind::Serial, std::move(port), {}, 0}; }
  static RadioTarget Udp(std::string host, int port) { return {LinkKind::Udp, {}, std::move(host), port}; }
  bool operator==(const RadioTarget&) const = default;
};

// How much a person sees of a run on radios: -q only the messages and the
// outcome; -v also every command and reply, as comms.txt has them.
enum class Verbosity { Quiet, Normal, Traffic };

struct CliOptions {
  CliCommand command = CliCommand::Help;
  std::string file;
  // In the order given; empty: the one radio of update.ini.
  std::vector<RadioTarget> radios;
  std::optional<int> passcode;
  std::optional<int> ignoreErrors;  // --ignore-errors 1, --check-errors 0
  std::optional<int> slot;          // 1..6, -1 for cancel
  bool eraseAgreed = false;         // test: the user knows the radio is erased
  bool noVerify = false;            // program: no verify after writing
  std::optional<std::string> bindAddress;
  std::optional<int> waitSeconds;  // ports --wait: how long to wait for a new port
  bool json = false;               // events as JSON lines on standard output
  Verbosity verbosity = Verbosity::Normal;
};

inline constexpr int kDefaultPortWaitSeconds = 60;
inline constexpr int kMaxPortWaitSeconds = 3600;

// Parses the arguments after the program name; an error message on failure.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliUsage;
