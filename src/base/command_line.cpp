// SPDX-License-Identifier: GPL-3.0-or-later
// CLI11 rather than Qt's QCommandLineParser: radio-sim links no Qt, and
// QCommandLineParser keeps each option's values apart, so that the order of
// --port and --udp between them would be lost; it has no value that may be
// left out either (ports --wait [SECONDS]).

#include "base/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace {

// Only the first mistake of a command line is told: the later ones often
// follow from it. An empty text is no mistake.
class Mistakes {
 public:
  void Note(std::string text) {
    if (first_.empty() && !text.empty()) first_ = std::move(text);
  }
  const std::string& First() const { return first_; }

 private:
  std::string first_;
};

std::string FirstName(const std::string& names) { return names.substr(0, names.find(',')); }

bool BeginsWithDigit(const std::string& word) { return !word.empty() && word[0] >= '0' && word[0] <= '9'; }

// "--wait 5" as "--wait=5", the form in which CLI11 takes a value of an
// option that has none of its own; "--wait ports" stays as it is.
std::vector<std::string> JoinNumbers(const std::vector<std::string>& args,
                                     const std::function<bool(const std::string&)>& takesOptionalNumber) {
  std::vector<std::string> joined;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    optionsEnded = optionsEnded || args[i] == "--";
    if (!optionsEnded && takesOptionalNumber(args[i]) && i + 1 < args.size() && BeginsWithDigit(args[i + 1])) {
      joined.push_back(args[i] + "=" + args[i + 1]);
      ++i;
    } else {
      joined.push_back(args[i]);
    }
  }
  return joined;
}

// What CLI11 left over, in order: the words, "--" and the unknown options.
std::vector<std::string> WordsOf(const std::vector<std::string>& leftOver, Mistakes& mistakes) {
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (const std::string& word : leftOver) {
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      // CLI11 leaves "-720.ruf" over as a negative number, not an option.
      mistakes.Note("unknown option " + word);
    } else {
      words.push_back(word);
    }
  }
  return words;
}

}  // namespace

void CommandLine::AddSwitch(std::string names, std::function<void()> onUse) {
  entries_.push_back({Kind::Switch, std::move(names), [onUse = std::move(onUse)](const std::string&) {
                        onUse();
                        return std::string();
                      }});
}

void CommandLine::AddOption(std::string name, ValueHandler take) {
  entries_.push_back({Kind::Option, std::move(name), std::move(take)});
}

void CommandLine::AddOptionalNumber(std::string name, ValueHandler take) {
  entries_.push_back({Kind::OptionalNumber, std::move(name), std::move(take)});
}

std::optional<std::vector<std::string>> CommandLine::Parse(const std::vector<std::string>& args,
                                                           std::string& error) const {
  Mistakes mistakes;
  CLI::App app;
  app.set_help_flag();  // each program prints its own usage text
  app.allow_extras();   // the words, unknown options and "--" are left over in order
  for (const Entry& entry : entries_) {
    const std::string name = FirstName(entry.names);
    CLI::Option* option = nullptr;
    if (entry.kind == Kind::Option) {
      const bool refuseDashed = dashedValues_ == DashedValues::Refused;
      option = app.add_option_function<std::string>(entry.names, [&, name, refuseDashed](const std::string& value) {
        mistakes.Note(refuseDashed && value.rfind("--", 0) == 0 ? name + " needs a value" : entry.take(value));
      });
    } else {
      // Without a value of its own, or CLI11 would take the word after it
      // for one. A value after "=" still comes; used bare, CLI11 gives it "true".
      option = app.add_option_function<std::string>(entry.names, [&, name](const std::string& given) {
        const std::string value = given == "true" ? std::string() : given;
        mistakes.Note(entry.kind == Kind::Switch && !value.empty() ? name + " takes no value" : entry.take(value));
      });
      option->expected(0);
    }
    // Where the option stands, not after the whole line.
    option->trigger_on_parse();
  }

  const std::vector<std::string> joined = JoinNumbers(args, [this](const std::string& word) {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&word](const Entry& e) { return e.kind == Kind::OptionalNumber && e.names == word; });
  });
  std::vector<std::string> reversed(joined.rbegin(), joined.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // The words ran out before an option's value: the option is the last one.
    mistakes.Note(joined.back().substr(0, joined.back().find('=')) + " needs a value");
  } catch (const CLI::ParseError& e) {
    mistakes.Note(e.what());
  }
  std::vector<std::string> words = WordsOf(app.remaining(), mistakes);
  if (!mistakes.First().empty()) {
    error = mistakes.First();
    return std::nullopt;
  }
  return words;
}
