// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reply_rules.h"

ReplyRule RuleFor(Awaiting awaiting, ReplyKind kind) {
  switch (kind) {
    case ReplyKind::Ready:
    case ReplyKind::Accepted:
    case ReplyKind::Dsp:
      // Only the start command, E and G are answered this way.
      return {awaiting == Awaiting::GoOn ? ReplyAction::GoOn : ReplyAction::LeftToTimer};
    case ReplyKind::Checksum:
      return {ReplyAction::JudgeEcho, awaiting == Awaiting::RecordEcho};
    // A "Z" carries echoAwaited too: while a record's echo is awaited it may be that record's
    // refusal.
    case ReplyKind::Refused:
      return {ReplyAction::Refused, awaiting == Awaiting::RecordEcho};
    case ReplyKind::BeginsWithS:
      return {ReplyAction::Nothing};
    case ReplyKind::Version:
      // While a record or go-on answer is awaited, a version reply never identifies the radio
      // again.
      return {awaiting == Awaiting::VersionReply ? ReplyAction::Identify : ReplyAction::VersionWhileSending};
    case ReplyKind::Unknown:
      break;
  }
  // Unknown, and any value outside the enum, reaches this one return.
  return {ReplyAction::NotUnderstood};
}
