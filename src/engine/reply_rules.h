// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a reply of the radio may do, by what the command last sent waits for.
// Only an answer of the right kind moves an operation on: a record is never
// taken as written on anything but its echo, and nothing of the file goes out
// before the radio is identified and has answered the start command.

#include "radio/reply.h"

// What the command last sent waits for.
enum class Awaiting {
  Nothing,
  VersionReply,  // "?V"
  GoOn,          // the start command, E and G: "READY", "DSP", or E, G or A first
  RecordEcho,    // a record or segment command: ':' and its checksum
};

enum class ReplyAction {
  GoOn,                 // the awaited go-on answer: the next line follows
  JudgeEcho,            // an echo, for the echo judge to place
  Identify,             // the version reply the operation waits for
  VersionWhileSending,  // a version reply nobody asked for: late, a copy, or a radio that restarted
  Refused,              // "Z": the radio took the command for none
  LeftToTimer,          // a reply that answers nothing awaited: traced, and the response timer decides
  Nothing,              // "S": the response timer decides
  NotUnderstood,        // no reply of any known kind: traced, and the timer decides
};

struct ReplyRule {
  ReplyAction action;
  // For an echo: a record's echo is awaited, so it may be that record's
  // answer. Any other echo can only be late or a copy.
  bool echoAwaited = false;
};

ReplyRule RuleFor(Awaiting awaiting, ReplyKind kind);
