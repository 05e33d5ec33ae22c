/*
 * Move-only owner of one descriptor, with -1 meaning none: Reset closes any held descriptor before
 * taking the next, and moving leaves the source at -1, so only one owner closes it.
 */
#pragma once
// Owns a file descriptor and closes it once.

#include <unistd.h>

#include <utility>

class CUniqueFd {
 public:
  CUniqueFd() = default;
  explicit CUniqueFd(int fd) : fd_(fd) {}
  ~CUniqueFd() { Reset(); }
  CUniqueFd(CUniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  CUniqueFd& operator=(CUniqueFd&& other) noexcept {
    // Without the self check, self-assignment would close the descriptor it is meant to keep.
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsValid() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};
