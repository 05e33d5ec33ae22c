// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/cli_options.h"

#include "base/command_line.h"
#include "base/text.h"
#include "links/serial/port_names.h"

// The help text; the exit statuses it lists are the values of ExitStatus, and the order it gives
// for several radios is the ranking WorstExitStatus uses.
const char* const kCliUsage =
    "Usage: ruf-flash COMMAND [FILE] [OPTIONS]\n"
    "\n"
    "Programs or verifies the flash memory of a radio from a RUF update file.\n"
    "\n"
    "Commands:\n"
    "  program FILE   write FILE into the radio's flash, then verify it (read the flash back\n"
    "                 and compare it with FILE) unless --no-verify is given\n"
    "  verify FILE    compare the radio's flash with FILE\n"
    "  test FILE      send FILE in test mode: the radio's program area IS ERASED (the\n"
    "                 file's erase, unlock and go commands go out) and no answer is\n"
    "                 checked, so nothing is known of the result; needs --erase\n"
    "  identify       ask the radio its model and version only, and say which files it takes\n"
    "  check FILE     check FILE without touching any port\n"
    "  ports          list the serial ports of this machine and their adapters\n"
    "\n"
    "Options (for this run only; update.ini in the working directory is read, never written):\n"
    "  --port NAME        serial port: /dev/ttyUSB0, ttyUSB0 (in /dev), ./radio or ../radio\n"
    "                     (from the working directory), or COM1 (= /dev/ttyS0)\n"
    "  --udp HOST:PORT    use the Ethernet interface: the radio's address and UDP port\n"
    "                     (--port and --udp as often as there are radios: they are all\n"
    "                     flashed at once, each with its trace in comms-NAME.txt)\n"
    "  --passcode N       the radio's passcode (UDP)\n"
    "  --bind ADDR        local address for the UDP socket, one of this machine's (default: every\n"
    "                     address; another loopback address for a radio on the loopback)\n"
    "  --check-errors     check every answer of the radio and stop on errors (the default,\n"
    "                     unless update.ini has STOP ON ERRORS=1)\n"
    "  --ignore-errors    ignore the radio's answers (the result cannot be judged)\n"
    "  --slot 1..6|cancel answer to the extended-memory question of a Merrow 720\n"
    "  --no-verify        program: do not verify after writing (the radio's echoes alone\n"
    "                     then tell that it took the file, not that its flash holds it)\n"
    "  --erase            test: yes, erase the radio's program area and send FILE unchecked\n"
    "  --json             every event as one JSON object a line on standard output; the\n"
    "                     messages and the outcome go to standard error\n"
    "  -q, --quiet        only the messages and the outcome: no log on standard output and\n"
    "                     no progress line\n"
    "  -v, --verbose      also every command and reply on standard error, as comms.txt has them\n"
    "  --wait [SECONDS]   ports: then wait for a port to appear (plug the cable in) and\n"
    "                     print it; exit 1 when none came within SECONDS (default 60)\n"
    "  --                 the end of the options: a FILE named -x.ruf follows it\n"
    "  --help             this text\n"
    "  --version          the version of ruf-flash\n"
    "\n"
    "Exit status: 0 success, 1 flash failed or does not match, 2 communication failure\n"
    "(identify: no answer), 3 refused before anything was flashed, 4 done with error\n"
    "checking off, 64 usage error, 130 interrupted. With several radios, the worst of\n"
    "theirs: 130, 2, 1, 3, 4, 0 in that order.\n";

namespace {

// A whole decimal int or nothing: an optional leading '-', then at least one digit and nothing
// else, so "+5", " 5", "5s" and "-" alone are all refused.
std::optional<int> ParseInt(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits after the sign.
  if (i == text.size()) return std::nullopt;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  // Every character is a digit by now, so the leading decimal read takes the whole text.
  auto value = ReadLeadingDecimal(text);
  // The bound keeps the cast below within int; -0x7FFFFFFF is the lowest value taken, not INT_MIN,
  // and "99999999999" gives nullopt.
  if (!value || *value > 0x7FFFFFFF || *value < -0x7FFFFFFF) return std::nullopt;
  return static_cast<int>(*value);
}

std::string Shown(const RadioTarget& radio) {
  return radio.kind == LinkKind::Serial ? "--port " + radio.port
                                        : "--udp " + radio.host + ":" + std::to_string(radio.udpPort);
}

// Each radio once, by whichever of its names: two sessions on one port would
// each take the other's answers. A UDP link sends from the radio's own port
// number, as the radio answers to it; two radios of one port number would
// need that local port twice, and the second could not have it.
bool RadiosDiffer(const std::vector<RadioTarget>& radios, std::string& error) {
  // Each pair once, with j before i, so the error names the later radio as repeating the earlier
  // one.
  for (std::size_t i = 0; i < radios.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const RadioTarget& a = radios[j];
      const RadioTarget& b = radios[i];
      // A serial and a UDP radio never clash.
      if (a.kind != b.kind) continue;
      // Whether two names are one port is left to NameTheSamePort, so "ttyUSB0" and "/dev/ttyUSB0"
      // can be caught although the strings differ.
      if (a.kind == LinkKind::Serial && NameTheSamePort(a.port, b.port)) {
        error = Shown(b) + " names the radio of " + Shown(a) + " again";
        return false;
      }
      if (a.kind == LinkKind::Udp && a.udpPort == b.udpPort) {
        error = a.host == b.host ? Shown(b) + " is given twice"
                                 : Shown(a) + " and " + Shown(b) + " share UDP port " + std::to_string(a.udpPort) +
                                       ": this program sends to a radio from the radio's own port number, so "
                                       "radios flashed at once need different ports";
        return false;
      }
    }
  }
  // No radios, or one, always passes.
  return true;
}

// Each option and what it sets; answer: the first of --help and --version.
void DeclareOptions(CommandLine& line, CliOptions& options, std::optional<CliCommand>& answer, bool& quiet,
                    bool& verbose) {
  // value_or keeps an answer already set, so "--version --help" answers Version.
  line.AddSwitch("--help,-h", [&] { answer = answer.value_or(CliCommand::Help); });
  line.AddSwitch("--version", [&] { answer = answer.value_or(CliCommand::Version); });
  // Any name is taken here; repeats are caught by RadiosDiffer once the whole line is read.
  line.AddOption("--port", [&](const std::string& v) {
    options.radios.push_back(RadioTarget::Serial(v));
    return std::string();
  });
  line.AddOption("--udp", [&](const std::string& v) -> std::string {
    const auto colon = v.rfind(':');
    // With no colon, the text is not parsed at all and the port stays empty.
    const auto port = colon == std::string::npos ? std::nullopt : ParseInt(v.substr(colon + 1));
    // Port 0 is no port a radio can listen on.
    if (!port || *port < 1 || *port > 65535 || colon == 0) return "--udp wants HOST:PORT, e.g. 192.168.1.123:49152";
    // colon == 0 was refused above, so the host here is never empty.
    options.radios.push_back(RadioTarget::Udp(v.substr(0, colon), *port));
    return {};
  });
  // The value stays in options.passcode even when it is out of range, but the returned message
  // makes the parse fail.
  line.AddOption("--passcode", [&](const std::string& v) -> std::string {
    options.passcode = ParseInt(v);
    if (!options.passcode || *options.passcode < 0 || *options.passcode > 65535)
      return "--passcode wants a number from 0 to 65535";
    return {};
  });
  line.AddOption("--bind", [&](const std::string& v) {
    options.bindAddress = v;
    return std::string();
  });
  // Both switches write one field, so the later of the two on the line is the one that counts;
  // left unset, the choice falls to update.ini.
  line.AddSwitch("--ignore-errors", [&] { options.ignoreErrors = 1; });
  line.AddSwitch("--check-errors", [&] { options.ignoreErrors = 0; });
  line.AddSwitch("--json", [&] { options.json = true; });
  line.AddSwitch("--quiet,-q", [&] { quiet = true; });
  line.AddSwitch("--verbose,-v", [&] { verbose = true; });
  // Whether --erase and --no-verify fit the command is checked in ParseCliOptions, once the
  // command is known.
  line.AddSwitch("--erase", [&] { options.eraseAgreed = true; });
  line.AddSwitch("--no-verify", [&] { options.noVerify = true; });
  line.AddOption("--slot", [&](const std::string& v) -> std::string {
    // -1 is how a cancelled choice is kept, not something to type.
    options.slot = v == "cancel" ? std::optional<int>(-1) : ParseInt(v);
    // For "cancel" the slot holds -1 and the range check is skipped.
    if (!options.slot || (v != "cancel" && (*options.slot < 1 || *options.slot > 6)))
      return "--slot wants 1 to 6, or cancel";
    return {};
  });
  // The seconds may be left out: "ports --wait" and "--wait ports" alike.
  line.AddOptionalNumber("--wait", [&](const std::string& v) -> std::string {
    // An empty value is the left-out number and takes the default of 60; "--wait 0" and "--wait
    // 4000" are refused.
    options.waitSeconds = v.empty() ? std::optional<int>(kDefaultPortWaitSeconds) : ParseInt(v);
    if (!options.waitSeconds || *options.waitSeconds < 1 || *options.waitSeconds > kMaxPortWaitSeconds)
      return "--wait wants a number of seconds from 1 to " + std::to_string(kMaxPortWaitSeconds);
    return {};
  });
}

}  // namespace

// Checks run in a fixed order and the first that fails sets error and returns nullopt, so a line
// with several mistakes reports only the earliest.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
  CliOptions options;
  // The first of --help and --version wins over whatever else is there, even a mistake.
  std::optional<CliCommand> answer;
  // A forgotten value must not swallow the option after it: no port,
  // address or number begins with "--".
  CommandLine line(CommandLine::DashedValues::Refused);
  bool quiet = false;
  bool verbose = false;
  DeclareOptions(line, options, answer, quiet, verbose);
  // On failure Parse returns nullopt and leaves its message in error.
  const std::optional<std::vector<std::string>> words = line.Parse(args, error);
  // This comes before the failed-parse check so that a bad option next to --help still shows the
  // help.
  if (answer) {
    // The message Parse may have left is dropped, since the answer is not a failure.
    error.clear();
    // A fresh CliOptions: every other option given is dropped.
    CliOptions shortcut;
    shortcut.command = *answer;
    return shortcut;
  }
  if (!words) return std::nullopt;
  const std::vector<std::string>& positional = *words;
  if (positional.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string& command = positional[0];
  // These four commands take a FILE; identify and ports take none.
  const bool wantsFile = command == "program" || command == "verify" || command == "test" || command == "check";
  if (command == "program")
    options.command = CliCommand::Program;
  else if (command == "verify")
    options.command = CliCommand::Verify;
  else if (command == "test")
    options.command = CliCommand::Test;
  else if (command == "identify")
    options.command = CliCommand::Identify;
  else if (command == "check")
    options.command = CliCommand::Check;
  else if (command == "ports")
    options.command = CliCommand::Ports;
  else {
    error = "unknown command " + command;
    return std::nullopt;
  }
  // "program" alone and "identify x" fail the first test; the second catches extra words after a
  // command that takes no FILE, where the first test would let three words through.
  if (wantsFile != (positional.size() == 2) || positional.size() > 2) {
    error = wantsFile ? command + " needs exactly one FILE" : command + " takes no FILE";
    return std::nullopt;
  }
  if (wantsFile) options.file = positional[1];
  // waitSeconds is set only by --wait.
  if (options.waitSeconds && options.command != CliCommand::Ports) {
    error = "--wait goes with the ports command";
    return std::nullopt;
  }
  if (options.command == CliCommand::Test && !options.eraseAgreed) {
    error = "test erases the radio's program area and checks no answer: add --erase to run it";
    return std::nullopt;
  }
  // --erase is refused anywhere but test, so it cannot reach a command that would not expect it.
  if (options.eraseAgreed && options.command != CliCommand::Test) {
    error = "--erase goes with the test command";
    return std::nullopt;
  }
  if (options.noVerify && options.command != CliCommand::Program) {
    error = "--no-verify goes with the program command";
    return std::nullopt;
  }
  // Check and Ports open no link to a radio, so the options that shape a run's output have nothing
  // to act on there.
  const bool talksToRadios = options.command == CliCommand::Program || options.command == CliCommand::Verify ||
                             options.command == CliCommand::Test || options.command == CliCommand::Identify;
  if (options.json && !talksToRadios) {
    error = "--json goes with program, verify, test and identify";
    return std::nullopt;
  }
  // Less and more at once has no meaning that both would agree with.
  if (quiet && verbose) {
    error = "-q (--quiet) and -v (--verbose) ask for less and for more: give one of them";
    return std::nullopt;
  }
  if ((quiet || verbose) && !talksToRadios) {
    error = std::string(quiet ? "-q (--quiet)" : "-v (--verbose)") + " goes with program, verify, test and identify";
    return std::nullopt;
  }
  // Quiet and verbose cannot both be set by now, so the order of these two lines does not matter.
  if (quiet) options.verbosity = Verbosity::Quiet;
  if (verbose) options.verbosity = Verbosity::Traffic;
  if (options.command == CliCommand::Identify) {
    // Only the version query goes out: nothing to check or ignore, no slot.
    if (options.slot) {
      error = "--slot goes with program";
      return std::nullopt;
    }
    // Only an explicit --ignore-errors is refused; --check-errors sets 0 and passes.
    if (options.ignoreErrors == 1) {
      error = "identify judges the radio's answer: --ignore-errors has no place there";
      return std::nullopt;
    }
  }
  // Repeated radios are checked last, so a misused option is reported before them.
  if (!RadiosDiffer(options.radios, error)) return std::nullopt;
  return options;
}
