// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/link_texts.h"

#include "base/text.h"
#include "links/serial/open_failure.h"

// Any kind other than Serial is reported as the Ethernet interface.
std::string InterfaceLogLine(LinkKind kind) {
  return kind == LinkKind::Serial ? "Using Serial Interface \r\n" : "Using Ethernet Interface \r\n";
}

// Each case fills both outputs: said puts one reason in the log, with a leading space and a CRLF,
// and in the messages. Only CreateSocket writes them separately, so its log and its messages can
// differ in count. A step that no case names returns both empty.
OpenFailureWords DescribeOpenFailure(const LinkSettings& settings, const LinkOpenError& error) {
  OpenFailureWords words;
  const auto said = [&](const std::string& reason) {
    words.log += " " + reason + "\r\n";
    words.messages.push_back(reason);
  };
  switch (error.step) {
    case LinkOpenError::Step::OpenPort:
      said(DescribeSerialOpenFailure(settings.serialPort, error.reason));
      break;
    case LinkOpenError::Step::FindRadio:
      // The address comes from settings and is escaped, so control characters in it cannot break a
      // line of the log.
      said(Format("Unable to find %s on the network: %s", EscapeControlCharacters(settings.ipAddress).c_str(),
                  error.reason.message().c_str()));
      break;
    case LinkOpenError::Step::FindLocalAddress:
      said(Format("Unable to find %s on the network: %s", EscapeControlCharacters(settings.bindAddress).c_str(),
                  error.reason.message().c_str()));
      break;
    case LinkOpenError::Step::CreateSocket:
      // Advice goes to the log only, ahead of the system's reason. For a held port the log then
      // has two lines while the messages have one.
      if (error.reason == std::errc::address_in_use)
        words.log += Format(
            " Another program holds UDP port %d on this machine: close it, or give the radio and this "
            "program another port; or, with the radio on this machine, use --bind with another local "
            "address.\r\n",
            settings.udpPort);
      // This line is written for every socket failure, whatever its code.
      words.log += Format(" The UDP socket cannot be created: %s\r\n", error.reason.message().c_str());
      // The number alone tells a person nothing: the system's words follow it.
      words.messages.push_back(
          Format("Socket Create returned error code %d (%s)", error.reason.value(), error.reason.message().c_str()));
      // Only a chosen local address can be foreign to this machine: the
      // number alone tells nobody that the address is the fault.
      if (error.reason == std::errc::address_not_available)
        words.messages.push_back(
            Format("Error %d means that %s is not an address of this machine: --bind takes one of "
                   "its own addresses (ip -4 addr lists them), or leave --bind out to let the "
                   "program choose.",
                   error.reason.value(), EscapeControlCharacters(settings.bindAddress).c_str()));
      break;
  }
  return words;
}

// Escaped for the same reason as the open failures; the port is named because the link is open but
// this peer is unreachable.
std::string PeerProblemLogLine(const LinkSettings& settings, std::error_code problem) {
  return Format(" Unable to reach %s port %d: %s\r\n", EscapeControlCharacters(settings.ipAddress).c_str(),
                settings.udpPort, problem.message().c_str());
}
