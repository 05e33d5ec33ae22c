// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/traffic_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/system_error.h"
#include "base/text.h"

void TrafficTrace::Open(const std::string& path, bool continuing) {
  path_ = path;
  tracing_ = true;
  // The second half of an operation has said nothing new if its trace
  // cannot be written either.
  if (!continuing) failureSaid_ = false;
  // With continuing, the new trace is appended after the earlier one rather than truncating it, so
  // both halves of one operation share the file.
  const int anewOrAfter = continuing ? O_APPEND : O_TRUNC;
  fd_.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | anewOrAfter | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644));
  if (!fd_) {
    const std::error_code error = SystemError(errno);
    // exchange sets failureSaid_ and returns its old value, so only the first failure since a
    // non-continuing Open is reported. tracing_ stays true, so onTraffic_ still gets lines
    // although no file is open.
    if (std::exchange(failureSaid_, true)) return;
    onFailure_(Format(" The traffic log %s cannot be created: %s\r\n", EscapeControlCharacters(path).c_str(),
                      error.message().c_str()));
    return;
  }
  Write("Log File Begin\n");
}

std::string TrafficTrace::Timestamp() const {
  const UtcTime t = clock_();
  // Hours, minutes and seconds are padded to two digits and milliseconds to four, so 9:05:03 and
  // 42 ms give "09:05:03:0042".
  return Format("%02u:%02u:%02u:%04u", t.hour, t.minute, t.second, t.millisecond);
}

void TrafficTrace::Sent(std::span<const std::uint8_t> command) {
  // A command ends with LF alone, which Write turns into CR LF. A reply ends with CR LF, which
  // reaches the file as CR CR LF.
  if (tracing_) Traffic(" R< ", RenderHexLower(command), "\n");
}

void TrafficTrace::Received(std::span<const std::uint8_t> reply) {
  if (tracing_) Traffic(" R> ", RenderHexUpper(reply), "\r\n");
}

void TrafficTrace::Traffic(std::string_view direction, const std::string& hex, std::string_view lineEnd) {
  std::string line = Timestamp();
  line.reserve(line.size() + direction.size() + hex.size() + lineEnd.size());
  line += direction;
  line += hex;
  // The observer gets the line before its end is added, and it gets it even when the file could
  // not be opened.
  if (onTraffic_) onTraffic_(line);
  if (!IsOpen()) return;
  line += lineEnd;
  Write(line);
}

void TrafficTrace::Event(std::string_view label, std::string_view text) {
  if (IsOpen()) Write(Timestamp() + "[[" + std::string(label) + " " + std::string(text) + "]]\n");
}

void TrafficTrace::FileChecksumError(std::uint8_t computed, std::uint8_t inFile, std::string_view line) {
  if (!IsOpen()) return;
  Write(" File CheckSum Error ");
  Write(Format("Calc Checksum %02X Line Checksum %02X\n", computed, inFile));
  Write("\n");
  Write(line);
  Write("\n");
}

void TrafficTrace::Write(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  // One write, so that a killed program leaves whole lines.
  std::string_view rest = converted;
  while (!rest.empty()) {
    // A partial write leaves the remainder in rest for the next turn. An error gives up the rest
    // of this text, and only the first failure since a non-continuing Open is reported.
    const ssize_t n = ::write(fd_.Get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::error_code error = SystemError(errno);
      if (!failureSaid_) {
        failureSaid_ = true;
        onFailure_(Format(" The traffic log %s cannot be written: %s\r\n", EscapeControlCharacters(path_).c_str(),
                          error.message().c_str()));
      }
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}
