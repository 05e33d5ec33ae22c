// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words for what a link reports: which interface an operation uses, why
// it could not be opened, why the radio will not hear it.

#include <string>
#include <system_error>
#include <vector>

#include "links/link.h"

// "Using Serial Interface \r\n" or "Using Ethernet Interface \r\n".
std::string InterfaceLogLine(LinkKind kind);

// What the log and the user are told when the link cannot be opened: the
// log's lines (with their line ends), and the messages to show, in order.
struct OpenFailureWords {
  std::string log;
  std::vector<std::string> messages;
};
OpenFailureWords DescribeOpenFailure(const LinkSettings& settings, const LinkOpenError& error);

// The log line for a radio this program cannot reach, though the link is open.
std::string PeerProblemLogLine(const LinkSettings& settings, std::error_code problem);
