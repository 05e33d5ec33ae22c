// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the About dialog sends people: the maker's support address and its
// page of updates. Both the buttons' labels and what they open come from here.

inline constexpr const char* kSupportEmail = "support@halvern.example";
inline constexpr const char* kSupportSubject = "Flash Update Support";
inline constexpr const char* kUpdatesPage = "https://www.halvern.example/updates";
