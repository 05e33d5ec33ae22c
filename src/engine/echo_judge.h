// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which command an echo answers. Records and segment commands are answered
// by ':' and the checksum the radio computed, and the answer names no
// command: the judge tells whose it is from what was sent when. The radio
// works through its commands in order and answers each sending once, unless
// the answer is lost; an answer may come late, up to its sending's deadline;
// a link may deliver a copy of an answer, within its copy window.
//
// The session keeps at most one sending waiting for its echo (HoldUntil says
// when the next may go), so every echo is the answer of that one sending, a
// copy, or an answer that nothing waits for any more. After a silence the
// next sending waits until the unanswered one's answer can no longer come: a
// late answer is never taken for the new one.
//
// Copies cost only a link that makes them. Until the link has shown one, an
// echo equal to one of the copy window before it is the answer owed, unless
// it is like one that confirmed a record: while nothing is owed it is a copy;
// while the sending owed expects another it is left alone as one for a copy
// window, and shows a copy if that sending's own answer comes meanwhile. If
// nothing more comes, it was the sending's mismatch (a radio that compares
// another image answers any checksum): the record goes again, behind its
// segment as after a silence, since a copy may have hidden a restart.
// An echo like a mismatch shows nothing: a radio answers each resend of a
// record it compares with another image alike. Once a copy has shown, for
// the rest of the operation every echo equal to one of the copy window
// before it is taken for a copy and left alone, and two waits apply:
// - a record whose echo would equal an echo of the last moments waits until
//   no copy of that one can come: a copy is never taken for its own;
// - after a mismatch, and after a segment restored, the next sending waits
//   as long, so that its own answer, whatever it says, is not taken for a
//   copy of the echo before.
//
// The go-on replies (READY, DSP, or E, G or A first) name no command either:
// one equal to one of the copy window before it is always taken for a copy,
// and a command that awaits one (the start command, an erase, a go) goes
// only once the copy window of the last one has passed, so that its own
// answer is never taken for a copy, nor a copy for its answer.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// Tells commands apart: every sending of one command carries its key.
using CommandKey = std::uint64_t;

enum class EchoVerdict {
  Confirmed,    // the current command's own answer, with its checksum
  Mismatch,     // the current command's own answer, another checksum: it arrived damaged
  Late,         // the answer of another command's sending
  Repeat,       // like an echo of the last moments: may be its copy, left alone
  FirstRepeat,  // the first copy the link has shown: left alone, and the copy waits apply from now on
  Unexpected,   // nothing waits for an echo
};

class EchoJudge {
 public:
  // copyWindowMs: how long after an answer the radio's link may deliver a
  // copy of it (CopyWindowMs of the link kind).
  explicit EchoJudge(std::int64_t copyWindowMs) : copyWindowMs_(copyWindowMs) {}
  std::int64_t CopyWindowMs() const { return copyWindowMs_; }

  // A sending of command key, which must be answered with expected, and whose
  // answer comes by deadline or never.
  void Sent(CommandKey key, std::uint8_t expected, std::int64_t now, std::int64_t deadline);
  // An echo (its checksum; nullopt when it carries none) while the command
  // current awaits its own (nullopt: no echo is awaited).
  EchoVerdict Judge(std::optional<std::uint8_t> reported, std::optional<CommandKey> current, std::int64_t now);
  // The next sending waits until no copy of the echoes so far can come, so
  // that its own answer cannot be taken for one, whatever it says (once the
  // link has shown copies).
  void Settle(std::int64_t now);
  // The link has delivered a copy of an answer in this operation.
  bool CopiesSeen() const { return copiesSeen_; }
  // The operation's earlier half, on the same link, saw copies: the rules
  // for a link that repeats answers hold from the start.
  void CopiesSeenBefore() { copiesSeen_ = true; }
  // An echo like a confirmation was left alone as a copy while the sending
  // owed expected another: by this time no copy's own answer is still to be
  // told from it, and ResolveSuspicion decides. nullopt when none waits.
  std::optional<std::int64_t> SuspicionEndsAt() const;
  // The sending owed got no other answer: the echo left alone was its own,
  // a mismatch. True when so (the sending is answered); false when its own
  // answer came meanwhile (the echo was a copy) or it is owed no more.
  bool ResolveSuspicion(std::int64_t now);
  // The sending waiting for its echo was answered otherwise: the radio
  // refused it ("Z"). Nothing more will come for it.
  void Refused(std::int64_t now);
  // nullopt when command key, answered with expected, may go out now; else
  // the time by which what it waits for is over: ask again then, or after
  // the next echo.
  std::optional<std::int64_t> HoldUntil(CommandKey key, std::uint8_t expected, std::int64_t now);

  // A go-on reply: true when it is like one of the copy window before it
  // (left alone); otherwise it is remembered.
  bool IsGoOnCopy(std::string_view reply, std::int64_t now);
  // nullopt when a command that awaits a go-on reply may go out now; else the
  // time by which no copy of the last go-on reply can come.
  std::optional<std::int64_t> GoOnHoldUntil(std::int64_t now) const;

 private:
  struct Sending {
    CommandKey key;
    std::uint8_t expected;
    std::int64_t deadline;
  };
  struct Echo {
    std::optional<std::uint8_t> value;
    std::int64_t at;
    bool confirmed;  // it confirmed the sending it answered
  };
  struct GoOnReply {
    std::string text;
    std::int64_t at;
  };
  void Expire(std::int64_t now);
  EchoVerdict ShowsCopies();

  std::int64_t copyWindowMs_;
  std::deque<Sending> unanswered_;  // in sending order
  std::deque<Echo> recent_;         // echoes of the last copy window
  std::int64_t settleUntil_ = 0;    // after a mismatch
  bool copiesSeen_ = false;
  // An echo like a confirmation that the sending owed did not expect, left
  // alone as a copy: its sending's own answer shows that it was one.
  struct Suspicion {
    CommandKey key;
    std::optional<std::uint8_t> value;
    std::int64_t at;
  };
  std::optional<Suspicion> suspected_;
  std::deque<GoOnReply> recentGoOn_;  // go-on replies of the last copy window
};
