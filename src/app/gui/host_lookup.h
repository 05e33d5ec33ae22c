// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a host name leads to an address the link can use, asked of the
// system's resolver while a dialog waits for the answer.

#include <QString>
#include <chrono>

// Long enough for a name on the local network (mDNS) or a near DNS server; a
// resolver that takes longer leaves the person waiting at a dialog that
// takes no input.
inline constexpr std::chrono::milliseconds kHostLookupBound{3000};

// True when the resolver finds an IPv4 address for name within
// kHostLookupBound. The window's timers and the operation's replies go on
// meanwhile; the mouse and keys wait, so that nothing is pressed twice.
bool HostNameResolves(const QString& name);
