#pragma once
// "comms.txt": the timestamped trace of an operation's traffic. Every "\n"
// written becomes CR LF, as the file always had it.

#include <string>
#include <string_view>
#include <system_error>

class TrafficLog {
 public:
  TrafficLog() = default;
  ~TrafficLog() { Close(); }
  TrafficLog(const TrafficLog&) = delete;
  TrafficLog& operator=(const TrafficLog&) = delete;

  // Creates the file anew. A symbolic link in its place is refused: the
  // trace never lands in another file.
  std::error_code Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Writes text, "\n" as CR LF, in one write, so that a killed program
  // leaves whole lines. Nothing when closed; the error when the write fails.
  std::error_code Write(std::string_view text);

 private:
  int fd_ = -1;
};
