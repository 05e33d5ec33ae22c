// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_options.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>

#include "base/command_line.h"
#include "simulated_radio.h"

// Printed for --help; only the keys of the two maps in ParseSimOptions decide what is accepted, so
// an option added there needs its line here too.
const char* const kSimUsage =
    "usage: radio-sim (--pty LINK | --udp ADDR:PORT) [options]\n"
    "  --pty LINK             answer on a pseudo-terminal; LINK becomes a symbolic link to it\n"
    "  --udp ADDR:PORT        answer datagrams sent to ADDR:PORT (port 0 picks a free one)\n"
    "  --passcode N           datagram passcode, 0 to 65535 (default 0)\n"
    "  --model N              model number in the version reply (default 720; 710 answers as a Talvo)\n"
    "  --extended             Merrow with extended memory: six stored programs\n"
    "  --dsp N                DSP version in thousandths, 0 to 9999 (default 1234)\n"
    "  --silent               never answer\n"
    "  --silent-after N       answer the first N commands, then nothing\n"
    "  --drop-every N         lose every Nth reply\n"
    "  --drop-percent P       lose replies at random, P in 100 (see --seed)\n"
    "  --bad-checksum-every N take every Nth record as damaged: not written, wrong checksum\n"
    "  --reply-z              refuse every command with \"Z\"\n"
    "  --reply-z-every N      refuse every Nth command with \"Z\"\n"
    "  --delay-ms N           think N ms before each reply\n"
    "  --erase-ms N           an erase takes N ms; replies to commands meanwhile wait behind it\n"
    "  --erase-loses-writes   records that arrive while an erase takes its time are answered,\n"
    "                         but not written (with --erase-ms)\n"
    "  --hold-record N:MS     hold back the reply to the Nth record received (resends count) MS ms\n"
    "  --damage-first N       take the Nth distinct record as damaged on its first sending only\n"
    "  --record-reply TEXT    answer every record with TEXT instead of its checksum; write nothing\n"
    "  --garbage-every N      send 20 bytes of line noise (no carriage return) before every Nth reply\n"
    "  --flood-every N        send 3000 bytes of line noise before every Nth reply\n"
    "  --long-reply-at N      answer the Nth command with 10 kB without a carriage return\n"
    "  --hangup-after N       after N commands the line goes dead: the pty is closed, the socket too\n"
    "  --restart-at N         the radio restarts when the Nth record arrives (resends count): it\n"
    "                         does not act on it, its segment base is 0 again, flash and stored\n"
    "                         program stay, and it answers with its version banner\n"
    "  --restart-silent       the restart of --restart-at answers nothing\n"
    "  --stuck-cell ADDR      the flash byte at ADDR keeps its value whatever is written (the\n"
    "                         record is echoed as if written)\n"
    "  --flip-after-go ADDR   the flash byte at ADDR changes (its lowest bit flips) when G arrives\n"
    "  --silent-after-go      answer G, then nothing: the new program never starts\n"
    "  --crlf                 end every reply in CR LF, the LF written on its own a few ms later\n"
    "                         (over UDP: a datagram of its own)\n"
    "  --glue-every N         hold every Nth reply back and send it in one write with the next\n"
    "  --duplicate-every N    send every Nth reply twice: on the pty 30 to 40 ms apart (see\n"
    "                         --seed), over UDP at once\n"
    "  --swap-every N         send every Nth reply just after the reply that follows it (udp only)\n"
    "  --seed N               seed for the random faults and gaps (default 1)\n"
    "  --baud N               pace commands and replies as a serial line of N baud would (pty only)\n"
    "  --dump FILE            write a flash image to FILE at exit (lowest to highest\n"
    "                         address written, gaps 0xFF)\n"
    "  --dump-slot N          the stored program to dump, 0 to 6 (default 0)\n"
    "  --log FILE             write every command received to FILE in hex, one a line\n"
    "  --help                 show this text\n"
    "  --version              show the version of radio-sim\n";

namespace {

// Accepts only a whole decimal number from low to high. from_chars takes no leading '+' or space,
// and no '-' for an unsigned T. The end check refuses trailing text such as "12ms", and an
// overflow reports an error. out keeps its old value on any failure.
template <typename T>
bool ParseNumber(const std::string& text, T low, T high, T& out) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
  out = value;
  return true;
}

// Counts may take the whole unsigned range; 0, the low end, turns an every-N fault off.
constexpr unsigned kMaxCount = std::numeric_limits<unsigned>::max();
constexpr unsigned kMaxBaud = 4000000;
constexpr int kMaxModel = 999;

// N:MS, N counting from 1.
bool ParseHeldRecord(const std::string& text, unsigned& record, unsigned& ms) {
  // "5:200" gives record 5 held 200 ms. A missing colon, an empty side such as ":200", or a second
  // colon in the ms part fails, and record 0 is refused.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  return ParseNumber(text.substr(0, colon), 1u, kMaxCount, record) &&
         ParseNumber(text.substr(colon + 1), 0u, kMaxCount, ms);
}

}  // namespace

// Handlers run as CommandLine meets each option and write straight into options. The checks after
// parsing refuse combinations, so they hold whatever the order of the options. Returns nullopt,
// with error set, at the first problem found.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error) {
  SimOptions options;
  // faults is an alias into options.radio.faults, so the handlers that set it fill the options
  // that are returned.
  RadioFaults& faults = options.radio.faults;

  // Options without a value.
  const std::map<std::string, std::function<void()>> flags = {
      {"--extended", [&] { options.radio.extendedMemory = true; }},
      {"--silent", [&] { faults.silent = true; }},
      {"--reply-z", [&] { faults.zReplyEvery = 1; }},
      {"--restart-silent", [&] { faults.restartSilent = true; }},
      {"--erase-loses-writes", [&] { faults.eraseLosesWrites = true; }},
      {"--silent-after-go", [&] { faults.silentAfterGo = true; }},
      {"--crlf", [&] { options.delivery.crlf = true; }},
      {"--help", [&] { options.help = true; }},
      {"--version", [&] { options.version = true; }},
  };
  // Options with a value; each answers whether the value was acceptable.
  const auto count = [](unsigned& field) {
    // The parser binds field by reference, so it writes into options itself; the fields outlive
    // the maps because both live in this call.
    return [&field](const std::string& v) { return ParseNumber(v, 0u, kMaxCount, field); };
  };
  // A flash address, in decimal or with 0x in hexadecimal as dumps show it.
  const auto address = [](std::optional<std::uint32_t>& field) {
    return [&field](const std::string& v) {
      // A 0x or 0X prefix switches from_chars to base 16, so "0x1F" is 31; a bare "0x" leaves
      // nothing to parse and is refused by the first == last test.
      const bool hex = v.starts_with("0x") || v.starts_with("0X");
      std::uint32_t value = 0;
      const char* first = v.data() + (hex ? 2 : 0);
      const char* last = v.data() + v.size();
      const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
      if (first == last || ec != std::errc() || end != last) return false;
      // Setting the optional is what turns the fault on, so address 0 names a real cell.
      field = value;
      return true;
    };
  };
  // Each handler answers false for a value it refuses; the wrapper built below turns that into
  // "bad value for" followed by the option's name.
  const std::map<std::string, std::function<bool(const std::string&)>> valued = {
      {"--pty",
       [&](const std::string& v) {
         // Both link options set options.link; the wrapper built below compares it with the first
         // link chosen.
         options.link = SimLink::Pty;
         options.ptyLink = v;
         // An empty LINK is refused, since the symbolic link needs a name.
         return !v.empty();
       }},
      {"--udp",
       [&](const std::string& v) {
         options.link = SimLink::Udp;
         options.udpEndpoint = v;
         // An empty endpoint is refused as well; its ADDR:PORT form is not checked here.
         return !v.empty();
       }},
      {"--passcode",
       [&](const std::string& v) {
         // T is given explicitly because the literal 0 is an int and the upper bound is a
         // uint16_t, so T could not be deduced; the same holds for --seed.
         return ParseNumber<std::uint16_t>(v, 0, std::numeric_limits<std::uint16_t>::max(), options.passcode);
       }},
      {"--model", [&](const std::string& v) { return ParseNumber(v, 0, kMaxModel, options.radio.model); }},
      {"--dsp", [&](const std::string& v) { return ParseNumber(v, 0u, kMaxDspVersion, options.radio.dspVersion); }},
      {"--silent-after", count(faults.silentAfter)},
      {"--garbage-every", count(faults.garbageEvery)},
      {"--flood-every", count(faults.floodEvery)},
      {"--long-reply-at", count(faults.longReplyAt)},
      {"--hangup-after", count(faults.hangupAfter)},
      {"--drop-every", count(faults.dropEveryReply)},
      {"--drop-percent", [&](const std::string& v) { return ParseNumber(v, 0u, 100u, faults.dropPercent); }},
      {"--bad-checksum-every", count(faults.badChecksumEvery)},
      {"--reply-z-every", count(faults.zReplyEvery)},
      {"--delay-ms", count(faults.replyDelayMs)},
      {"--erase-ms", count(faults.eraseMs)},
      {"--hold-record",
       [&](const std::string& v) { return ParseHeldRecord(v, faults.holdRecord, faults.holdRecordMs); }},
      // A place, not a period: there is no 0th record to damage.
      {"--damage-first", [&](const std::string& v) { return ParseNumber(v, 1u, kMaxCount, faults.damageFirst); }},
      // Likewise: there is no 0th record to restart at.
      {"--restart-at", [&](const std::string& v) { return ParseNumber(v, 1u, kMaxCount, faults.restartAtRecord); }},
      {"--stuck-cell", address(faults.stuckCell)},
      {"--flip-after-go", address(faults.flipAfterGo)},
      {"--glue-every", count(options.delivery.glueEvery)},
      {"--duplicate-every", count(options.delivery.duplicateEvery)},
      {"--swap-every", count(options.delivery.swapEvery)},
      // An empty TEXT is a radio that answers a record with a bare CR.
      {"--record-reply",
       [&](const std::string& v) {
         // Any TEXT is accepted; setting the optional turns the fault on.
         faults.recordReply = v;
         return true;
       }},
      {"--seed",
       [&](const std::string& v) {
         return ParseNumber<std::uint32_t>(v, 0, std::numeric_limits<std::uint32_t>::max(), options.radio.seed);
       }},
      {"--baud", [&](const std::string& v) { return ParseNumber(v, 1u, kMaxBaud, options.baud); }},
      {"--dump",
       [&](const std::string& v) {
         // --dump and --log likewise refuse an empty file name.
         options.dumpFile = v;
         return !v.empty();
       }},
      {"--dump-slot", [&](const std::string& v) { return ParseNumber(v, 0, kSlotCount - 1, options.dumpSlot); }},
      {"--log",
       [&](const std::string& v) {
         options.logFile = v;
         return !v.empty();
       }},
  };

  // Any word after an option is its value, even one that begins with "--".
  CommandLine line(CommandLine::DashedValues::Taken);
  for (const auto& [name, set] : flags) line.AddSwitch(name, set);
  // chosen keeps the first link picked: "--pty a --pty b" passes and b wins, while "--pty a --udp
  // h:1" fails with "choose one of --pty and --udp".
  SimLink chosen = SimLink::None;
  for (const auto& [name, accept] : valued) {
    // Init-captures give each handler its own copy of the option name for its error message, and
    // of the parser it calls.
    line.AddOption(name, [&, name = name, accept = accept](const std::string& value) -> std::string {
      // The value is judged before any link conflict, so "--baud 0" is reported as "bad value for
      // --baud: 0".
      if (!accept(value)) return "bad value for " + name + ": " + value;
      // Only the --pty and --udp handlers change options.link, so for any other option it still
      // equals chosen, or chosen is still None, and this check passes.
      if (options.link != chosen && chosen != SimLink::None) return "choose one of --pty and --udp";
      chosen = options.link;
      return {};
    });
  }
  const std::optional<std::vector<std::string>> words = line.Parse(args, error);
  if (!words) return std::nullopt;
  // radio-sim takes no words, only options.
  if (!words->empty()) {
    // Only the first stray word is named in the error.
    error = "unknown option " + words->front();
    return std::nullopt;
  }
  // --help and --version return before every check below, so they need neither --pty nor --udp.
  if (options.help || options.version) return options;
  if (options.link == SimLink::None) {
    error = "choose one of --pty LINK and --udp ADDR:PORT";
    return std::nullopt;
  }
  // This is checked here rather than in the --baud handler because --baud may come before the link
  // option.
  if (options.baud != 0 && options.link != SimLink::Pty) {
    error = "--baud paces a serial line: it needs --pty";
    return std::nullopt;
  }
  // A serial line cannot reorder what it carries.
  if (options.delivery.swapEvery != 0 && options.link != SimLink::Udp) {
    error = "--swap-every reorders datagrams: it needs --udp";
    return std::nullopt;
  }
  // Dependent options are also checked only once all of them are read, so "--restart-silent
  // --restart-at 3" passes in either order.
  if (faults.restartSilent && faults.restartAtRecord == 0) {
    error = "--restart-silent needs --restart-at";
    return std::nullopt;
  }
  if (faults.eraseLosesWrites && faults.eraseMs == 0) {
    error = "--erase-loses-writes needs --erase-ms";
    return std::nullopt;
  }
  return options;
}
