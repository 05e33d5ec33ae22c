// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command lines of ruf-flash and radio-sim, read by CLI11. What CLI11
// does its own way, these programs keep as they always had it: a usage error
// is one line in their own words, a switch takes no value (CLI11 would read
// --json=no as "no --json"), and an option's handler runs where the option
// stands, so that two options (--port, --udp) keep their order between them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CommandLine {
 public:
  // Whether a word that begins with "--" can be an option's value.
  enum class DashedValues {
    Taken,
    // The option's value was forgotten and the word is the next option:
    // "--port --json" says that --port needs a value.
    Refused,
  };
  // Takes an option's value, or says what is wrong with it (empty: nothing).
  using ValueHandler = std::function<std::string(const std::string& value)>;

  explicit CommandLine(DashedValues dashedValues) : dashedValues_(dashedValues) {}

  // names: "--json", or "--help,-h" for a switch with two names.
  void AddSwitch(std::string names, std::function<void()> onUse);
  // --name VALUE or --name=VALUE.
  void AddOption(std::string name, ValueHandler take);
  // --name alone (take gets an empty value), --name=N, or --name N where N
  // begins with a digit: a word that does not is no value of it, such as the
  // command that follows. One name only.
  void AddOptionalNumber(std::string name, ValueHandler take);

  // Reads the arguments after the program name, every handler where its
  // option stands, also after a mistake. Returns the words that are no
  // option, in order: after "--" every word is one, "-x" too. On a usage
  // error, nullopt and the first mistake in error.
  std::optional<std::vector<std::string>> Parse(const std::vector<std::string>& args, std::string& error) const;

 private:
  enum class Kind { Switch, Option, OptionalNumber };
  struct Entry {
    Kind kind;
    std::string names;
    ValueHandler take;  // a switch's gets no value
  };

  DashedValues dashedValues_;
  std::vector<Entry> entries_;
};
