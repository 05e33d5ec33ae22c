// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/file_identity.h"

#include <sys/stat.h>

// Follows links via stat; a character device is keyed by its device number alone, anything else by
// device and inode.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  if (S_ISCHR(status.st_mode)) return FileIdentity{true, status.st_rdev, 0};
  return FileIdentity{false, status.st_dev, status.st_ino};
}
