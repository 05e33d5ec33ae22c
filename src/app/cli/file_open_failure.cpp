#include "app/cli/file_open_failure.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "ruf/ruf_file.h"

std::string FileOpenFailureText(const std::string& name, int error) {
  // A RUF file must be a regular file; "Invalid argument", the error that
  // stands for a device, a FIFO or a socket, would tell nobody that.
  const std::string reason = error == EINVAL ? "not a regular file" : std::strerror(error);
  return "Unable to open " + EscapeControlCharacters(name) + ": " + reason;
}

std::optional<int> FileOpenError(const std::string& path) {
  RufFile file;
  if (file.Open(path)) return std::nullopt;
  return errno;
}
