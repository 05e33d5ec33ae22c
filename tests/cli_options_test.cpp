// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of ruf-flash: what each argument list means, and which
// ones are usage errors.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_options.h"

namespace {

using Args = std::vector<std::string>;

// Accepted pairs one argument list with the CliOptions that ParseCliOptions must return for it.
// AcceptedCommandLines walks a table of these.
struct Accepted {
  Args args;
  CliOptions expected;
};

// Options starts from a default CliOptions and sets only the command and the file, so each case
// states just what differs from the defaults. Commands that take no file leave the file empty.
CliOptions Options(CliCommand command, std::string file = {}) {
  CliOptions o;
  o.command = command;
  o.file = std::move(file);
  return o;
}

// With takes the options by value, lets the lambda change that copy and returns it, so a whole
// expected result fits in one expression inside the brace list.
template <typename F>
CliOptions With(CliOptions o, F change) {
  change(o);
  return o;
}

// The fields are compared one at a time rather than with a single equality, so a failure names the
// field that differs. A CliOptions field not listed here is not checked by either test.
void ExpectSame(const CliOptions& actual, const CliOptions& expected) {
  EXPECT_EQ(actual.command, expected.command);
  EXPECT_EQ(actual.file, expected.file);
  // radios compares as a sequence, so the order in which --port and --udp were given matters, as
  // the cases with several radios expect.
  EXPECT_EQ(actual.radios, expected.radios);
  EXPECT_EQ(actual.passcode, expected.passcode);
  EXPECT_EQ(actual.eraseAgreed, expected.eraseAgreed);
  EXPECT_EQ(actual.ignoreErrors, expected.ignoreErrors);
  // In the cases below slot is 1 to 6 for a chosen program and -1 for "cancel".
  EXPECT_EQ(actual.slot, expected.slot);
  EXPECT_EQ(actual.bindAddress, expected.bindAddress);
  EXPECT_EQ(actual.waitSeconds, expected.waitSeconds);
  EXPECT_EQ(actual.json, expected.json);
  EXPECT_EQ(actual.verbosity, expected.verbosity);
}

// Rebuilds the command line as typed for SCOPED_TRACE, so a failing case shows its arguments.
// Nothing is quoted, so an empty argument shows only as an extra space.
std::string Shown(const Args& args) {
  std::string s = "ruf-flash";
  for (const std::string& a : args) s += " " + a;
  return s;
}

// Every case here must parse. Where two options conflict, the last one holds, and -h or --version
// replaces any other command, even one in error.
TEST(CliOptions, AcceptedCommandLines) {
  const std::vector<Accepted> cases = {
      {{"program", "720.ruf"}, Options(CliCommand::Program, "720.ruf")},
      {{"verify", "720.ruf"}, Options(CliCommand::Verify, "720.ruf")},
      {{"test", "720.ruf", "--erase"},
       With(Options(CliCommand::Test, "720.ruf"), [](auto& o) { o.eraseAgreed = true; })},
      {{"check", "720.ruf"}, Options(CliCommand::Check, "720.ruf")},
      {{"ports"}, Options(CliCommand::Ports)},
      // The seconds of --wait may be left out, before the command too.
      {{"ports", "--wait"}, With(Options(CliCommand::Ports), [](CliOptions& o) { o.waitSeconds = 60; })},
      {{"--wait", "ports"}, With(Options(CliCommand::Ports), [](CliOptions& o) { o.waitSeconds = 60; })},
      {{"ports", "--wait", "5"}, With(Options(CliCommand::Ports), [](CliOptions& o) { o.waitSeconds = 5; })},
      {{"ports", "--wait", "3600"}, With(Options(CliCommand::Ports), [](CliOptions& o) { o.waitSeconds = 3600; })},
      {{"--help"}, Options(CliCommand::Help)},
      // Help wins over whatever else is there, even a mistake.
      {{"program", "-h", "--frobnicate"}, Options(CliCommand::Help)},
      // Options may come before, between and after the command and its file.
      {{"--port", "/dev/ttyUSB0", "program", "720.ruf"},
       With(Options(CliCommand::Program, "720.ruf"),
            [](CliOptions& o) { o.radios = {RadioTarget::Serial("/dev/ttyUSB0")}; })},
      {{"program", "--check-errors", "720.ruf", "--slot", "4"},
       With(Options(CliCommand::Program, "720.ruf"),
            [](CliOptions& o) {
              // ignoreErrors holds a number: --check-errors gives 0 and --ignore-errors gives 1,
              // as the case with both switches shows.
              o.ignoreErrors = 0;
              o.slot = 4;
            })},
      {{"program", "720.ruf", "--udp", "192.168.1.123:49152", "--passcode", "65535", "--bind", "127.0.0.1"},
       With(Options(CliCommand::Program, "720.ruf"),
            [](CliOptions& o) {
              o.radios = {RadioTarget::Udp("192.168.1.123", 49152)};
              o.passcode = 65535;
              o.bindAddress = "127.0.0.1";
            })},
      {{"program", "720.ruf", "--udp", "radio.local:1", "--passcode", "0"},
       With(Options(CliCommand::Program, "720.ruf"),
            [](CliOptions& o) {
              // A host name is kept as given, not resolved. Port 1 is accepted but port 0 is
              // refused in the next test. A passcode of 0 is still a given value, the low end of
              // its range.
              o.radios = {RadioTarget::Udp("radio.local", 1)};
              o.passcode = 0;
            })},
      // The last of two contrary switches holds.
      {{"program", "720.ruf", "--check-errors", "--ignore-errors"},
       With(Options(CliCommand::Program, "720.ruf"), [](CliOptions& o) { o.ignoreErrors = 1; })},
      {{"program", "720.ruf", "--slot", "1"},
       With(Options(CliCommand::Program, "720.ruf"), [](CliOptions& o) { o.slot = 1; })},
      {{"program", "720.ruf", "--slot", "6"},
       With(Options(CliCommand::Program, "720.ruf"), [](CliOptions& o) { o.slot = 6; })},
      {{"program", "720.ruf", "--slot", "cancel"},
       With(Options(CliCommand::Program, "720.ruf"), [](CliOptions& o) { o.slot = -1; })},
      // A file name that looks like nothing special is still a file name.
      {{"check", "-"}, Options(CliCommand::Check, "-")},
      {{"--version"}, Options(CliCommand::Version)},
      {{"program", "720.ruf", "--version"}, Options(CliCommand::Version)},
      // ... and over a mistake before it.
      {{"--frobnicate", "program", "--slot", "9", "-h"}, Options(CliCommand::Help)},
      // A value may follow "=", in the order given among the others.
      {{"program", "720.ruf", "--udp=127.0.0.2:5000", "--port=./radio", "--slot=cancel"},
       With(Options(CliCommand::Program, "720.ruf"),
            [](CliOptions& o) {
              // The radios keep the order of the arguments whether a value follows "=" or stands
              // alone. Here the UDP radio was given first, so it comes first.
              o.radios = {RadioTarget::Udp("127.0.0.2", 5000), RadioTarget::Serial("./radio")};
              o.slot = -1;
            })},
      {{"ports", "--wait=5"}, With(Options(CliCommand::Ports), [](CliOptions& o) { o.waitSeconds = 5; })},
      // After "--" everything is the command or its file, even what looks
      // like an option.
      {{"program", "--", "-720.ruf"}, Options(CliCommand::Program, "-720.ruf")},
      {{"--", "check", "--help"}, Options(CliCommand::Check, "--help")},
      {{"--port", "./radio", "verify", "--", "--"},
       With(Options(CliCommand::Verify, "--"), [](CliOptions& o) { o.radios = {RadioTarget::Serial("./radio")}; })},
      {{"identify", "--port", "ttyUSB0"},
       With(Options(CliCommand::Identify), [](CliOptions& o) { o.radios = {RadioTarget::Serial("ttyUSB0")}; })},
      {{"identify", "--json", "--check-errors"},
       With(Options(CliCommand::Identify),
            [](CliOptions& o) {
              // --check-errors is accepted with identify and sets 0, but --ignore-errors with
              // identify is a usage error in the next test.
              o.json = true;
              o.ignoreErrors = 0;
            })},
      // Several radios, in the order given, of either interface: one run
      // flashes them all. A port and an address once chose one interface;
      // now they name two radios.
      {{"program", "720.ruf", "--port", "ttyS0", "--udp", "127.0.0.2:5000"},
       With(Options(CliCommand::Program, "720.ruf"),
            [](CliOptions& o) {
              // A serial port and a UDP address together give two radios, in that order, not a
              // choice of one interface.
              o.radios = {RadioTarget::Serial("ttyS0"), RadioTarget::Udp("127.0.0.2", 5000)};
            })},
      {{"--json", "verify", "720.ruf", "--port", "ttyUSB0", "--udp", "10.0.0.2:5000", "--port", "ttyUSB1", "--udp",
        "10.0.0.2:5001", "--passcode", "7"},
       With(Options(CliCommand::Verify, "720.ruf"),
            [](CliOptions& o) {
              o.json = true;
              // The list alternates the two interfaces just as the arguments did. Two addresses on
              // one host are two radios because their UDP ports differ.
              o.radios = {RadioTarget::Serial("ttyUSB0"), RadioTarget::Udp("10.0.0.2", 5000),
                          RadioTarget::Serial("ttyUSB1"), RadioTarget::Udp("10.0.0.2", 5001)};
              o.passcode = 7;
            })},
      // How much is said, for every command that talks to radios.
      {{"program", "720.ruf", "-q"},
       With(Options(CliCommand::Program, "720.ruf"), [](CliOptions& o) { o.verbosity = Verbosity::Quiet; })},
      {{"--verbose", "verify", "720.ruf"},
       With(Options(CliCommand::Verify, "720.ruf"), [](CliOptions& o) { o.verbosity = Verbosity::Traffic; })},
      {{"identify", "-v", "-v"},
       With(Options(CliCommand::Identify), [](CliOptions& o) { o.verbosity = Verbosity::Traffic; })},
      {{"test", "720.ruf", "--erase", "--quiet", "--json"},
       With(Options(CliCommand::Test, "720.ruf"),
            [](CliOptions& o) {
              // --erase is agreed to only with test. The same switch with program is a usage error
              // below.
              o.eraseAgreed = true;
              o.json = true;
              o.verbosity = Verbosity::Quiet;
            })},
  };
  // ASSERT_TRUE ends the test at the first case that does not parse, because ExpectSame would
  // otherwise dereference an empty optional. The parser's error text is printed with the failure.
  for (const Accepted& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    std::string error;
    // error is an out-parameter. It is shown only when no options come back, and the second test
    // reads it for the usage message.
    const std::optional<CliOptions> options = ParseCliOptions(c.args, error);
    ASSERT_TRUE(options.has_value()) << error;
    ExpectSame(*options, c.expected);
  }
}

// Every case must fail to parse, and its error must contain the given text. Short texts such as
// "--slot" or "--udp" only check which option is blamed, not the whole wording.
TEST(CliOptions, UsageErrorsSayWhatIsWrong) {
  // Some cases pin the full message where its wording matters. For a radio named twice, the
  // message names the later argument first and the earlier one after it.
  const std::vector<std::pair<Args, std::string>> cases = {
      {{}, "no command"},
      {{"flash", "720.ruf"}, "unknown command flash"},
      {{"program"}, "program needs exactly one FILE"},
      {{"program", "a.ruf", "b.ruf"}, "program needs exactly one FILE"},
      {{"ports", "a.ruf"}, "ports takes no FILE"},
      {{"program", "720.ruf", "--frobnicate"}, "unknown option --frobnicate"},
      {{"program", "720.ruf", "--port"}, "--port needs a value"},
      // A forgotten value must not swallow the next option.
      {{"program", "720.ruf", "--port", "--check-errors"}, "--port needs a value"},
      {{"program", "720.ruf", "--bind", "--udp", "127.0.0.2:5000"}, "--bind needs a value"},
      {{"program", "720.ruf", "--slot", "0"}, "--slot"},
      {{"program", "720.ruf", "--slot", "7"}, "--slot"},
      {{"program", "720.ruf", "--slot", "-1"}, "--slot"},
      {{"program", "720.ruf", "--slot", "4x"}, "--slot"},
      {{"program", "720.ruf", "--slot", "Cancel"}, "--slot"},
      {{"program", "720.ruf", "--udp", "127.0.0.2"}, "--udp"},
      {{"program", "720.ruf", "--udp", ":5000"}, "--udp"},
      {{"program", "720.ruf", "--udp", "127.0.0.2:"}, "--udp"},
      {{"program", "720.ruf", "--udp", "127.0.0.2:0"}, "--udp"},
      {{"program", "720.ruf", "--udp", "127.0.0.2:65536"}, "--udp"},
      {{"program", "720.ruf", "--udp", "127.0.0.2:-5"}, "--udp"},
      {{"program", "720.ruf", "--passcode", "65536"}, "--passcode"},
      {{"program", "720.ruf", "--passcode", "-1"}, "--passcode"},
      {{"program", "720.ruf", "--passcode", "0x10"}, "--passcode"},
      {{"program", "720.ruf", "--passcode", "99999999999999999999999"}, "--passcode"},
      {{"identify", "720.ruf"}, "identify takes no FILE"},
      {{"identify", "--slot", "4"}, "--slot goes with program"},
      {{"identify", "--ignore-errors"}, "--ignore-errors has no place there"},
      {{"check", "720.ruf", "--json"}, "--json goes with program, verify, test and identify"},
      {{"ports", "--json"}, "--json goes with"},
      // One radio twice, by any of its names, would be two sessions on one port.
      {{"program", "720.ruf", "--port", "ttyUSB0", "--port", "/dev/ttyUSB0"},
       "--port /dev/ttyUSB0 names the radio of --port ttyUSB0 again"},
      {{"program", "720.ruf", "--port", "COM1", "--port", "ttyS0"}, "--port ttyS0 names the radio of --port COM1"},
      {{"program", "720.ruf", "--udp", "10.0.0.2:5000", "--udp", "10.0.0.2:5000"},
       "--udp 10.0.0.2:5000 is given twice"},
      {{"program", "720.ruf", "--udp", "10.0.0.2:49152", "--udp", "10.0.0.3:49152"},
       "--udp 10.0.0.2:49152 and --udp 10.0.0.3:49152 share UDP port 49152"},
      {{"test", "720.ruf"}, "test erases the radio's program area and checks no answer: add --erase"},
      {{"program", "720.ruf", "--erase"}, "--erase goes with the test command"},
      {{"ports", "--wait", "0"}, "--wait wants a number of seconds from 1 to 3600"},
      {{"ports", "--wait", "3601"}, "--wait wants"},
      {{"ports", "--wait", "30s"}, "--wait wants"},
      {{"program", "720.ruf", "--wait"}, "--wait goes with the ports command"},
      {{"program", "-720.ruf"}, "unknown option -720.ruf"},
      {{"program", "720.ruf", "--", "--check-errors"}, "program needs exactly one FILE"},
      {{"program", "720.ruf", "--port", "--"}, "--port needs a value"},
      {{"program", "720.ruf", "--port="}, "--port needs a value"},
      {{"program", "720.ruf", "--slot=7"}, "--slot wants 1 to 6"},
      {{"ports", "--wait=30s"}, "--wait wants"},
      // A switch is on or absent: --json=no would read as --json.
      {{"program", "720.ruf", "--json=no"}, "--json takes no value"},
      // Less and more at once, in any spelling.
      {{"program", "720.ruf", "-q", "-v"}, "-q (--quiet) and -v (--verbose) ask for less and for more"},
      {{"program", "720.ruf", "--verbose", "--quiet"}, "ask for less and for more"},
      {{"program", "720.ruf", "-qv"}, "ask for less and for more"},
      {{"check", "720.ruf", "-q"}, "-q (--quiet) goes with program, verify, test and identify"},
      {{"ports", "--verbose"}, "-v (--verbose) goes with program, verify, test and identify"},
  };
  // Structured bindings take each pair apart, so args and message read directly.
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(Shown(args));
    std::string error;
    // EXPECT_FALSE rather than ASSERT: a case that parses by mistake still has its error text
    // checked, and the loop goes on to the remaining cases.
    EXPECT_FALSE(ParseCliOptions(args, error).has_value());
    // find is used as a substring test, so the message may carry more words before or after the
    // expected text.
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

}  // namespace
