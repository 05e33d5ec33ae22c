// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio's address in the Setup dialog: four dotted numbers, or a host
// name that the system's resolver is then asked about.

#include <string_view>

enum class AddressForm {
  // "192.168.1.10": four numbers from 0 to 255, as the link takes an address.
  Dotted,
  // "radio.local": letters, digits, hyphens and underscores in labels between
  // dots; taken only when the resolver finds it.
  HostName,
  // Anything else, such as "192.168.1" or "300.1.1.1": the resolver would read
  // the first as 192.168.0.1, and a radio there is not the one meant.
  Refused,
};

// What typed text is as an address, blanks around it left out.
AddressForm ReadAddressForm(std::string_view text);
