// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside (a port's or a file's name, update.ini, a process's
// name) as a terminal may be given it: no control character of either range
// gets through, and no byte that is no part of a character; the name's own
// characters do.

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace {

TEST(EscapeControlCharacters, ControlsAndStrayBytesAreEscapedCharactersPass) {
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "ttyUSB0", "ttyUSB0"},
      {"C0: a line feed would split a line", "a\nb\r", "a\\x0Ab\\x0D"},
      {"C0: an escape sequence that clears the terminal", "\x1B[2J", "\\x1B[2J"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"a backslash, so that an escaped name is told from a typed one", "a\\x1B", "a\\\\x1B"},
      // U+009B is CSI: C2 9B. Its bytes are escaped, both of them.
      {"C1 as UTF-8",
       "\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},
      {"C1 bounds", "\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
      // An 8-bit terminal takes a lone 0x9B for CSI.
      {"a lone C1 byte",
       "\x9B"
       "2J",
       "\\x9B2J"},
      // The same bytes inside a character are its own: é is C3 A9, Ā C4 80,
      // and U+00A0 (C2 A0) is the first character after the C1 range.
      {"two-byte characters", "caf\xC3\xA9 \xC4\x80 \xC2\xA0", "caf\xC3\xA9 \xC4\x80 \xC2\xA0"},
      {"three- and four-byte characters", "\xE2\x80\x93 \xF0\x9F\x93\xBB", "\xE2\x80\x93 \xF0\x9F\x93\xBB"},
      {"a character cut short", "a\xC3", "a\\xC3"},
      {"a continuation byte alone", "\xA9z", "\\xA9z"},
      {"a lead byte followed by no continuation", "\xE2(x", "\\xE2(x"},
      {"an overlong form of '/'", "\xC0\xAF", "\\xC0\\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a byte no UTF-8 has", "\xFF", "\\xFF"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
  }
}

}  // namespace
