// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What makes two names the same file: a name given twice by two paths (a
// by-id link and its /dev name, ./radio and its full path), or a file about
// to be written that is the one being read.

#include <sys/types.h>

#include <optional>
#include <string>

struct FileIdentity {
  // For a character device its number, so that a second node of the same
  // device (a container's /dev) counts too; for anything else the file.
  bool isDevice = false;
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file path names, its links followed; nullopt when
// there is none (yet), or it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);
