// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a RUF file cannot be opened, in the words ruf-flash prints.

#include <optional>
#include <string>

// "Unable to open NAME: REASON"; error is the errno of the failed open.
std::string FileOpenFailureText(const std::string& name, int error);

// The errno that opening path as a RUF file fails with; nullopt when it opens.
std::optional<int> FileOpenError(const std::string& path);
