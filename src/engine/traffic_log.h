#pragma once
// "comms.txt": the timestamped trace of an operation's traffic. Every "\n"
// written becomes CR LF, as the file always had it.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class TrafficLog {
 public:
  bool Open(const std::string& path);  // creates anew (truncates)
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Writes text, "\n" as CR LF, in one write; nothing when closed.
  void Write(std::string_view text);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};
