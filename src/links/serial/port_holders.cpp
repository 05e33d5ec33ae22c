// SPDX-License-Identifier: GPL-3.0-or-later
#include "links/serial/port_holders.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

#include "base/file_identity.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace {

struct WantedDevice {
  fs::path path;  // with every link resolved, as /proc shows an open file
  FileIdentity identity;
};

// Whether a descriptor's link in /proc leads to the device. Its text names
// the open file without touching it; only other names in /dev are looked at
// further, because stat on a file of a network file system that no longer
// answers would hang.
bool LeadsTo(const fs::path& descriptor, const WantedDevice& device) {
  std::error_code error;
  const fs::path target = fs::read_symlink(descriptor, error);
  if (error) return false;
  if (target == device.path) return true;
  if (!target.string().starts_with("/dev/")) return false;
  return IdentityOf(descriptor.string()) == device.identity;
}

std::optional<pid_t> PidOf(const fs::path& entry) {
  const std::string name = entry.filename().string();
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

// A name chosen by the process itself: it must not move a terminal's cursor.
std::optional<std::string> CommandNameOf(const fs::path& processDir) {
  std::ifstream in(processDir / "comm");
  std::string name;
  if (!in || !std::getline(in, name)) return std::nullopt;
  return EscapeControlCharacters(name);
}

enum class Holding { kYes, kNo, kCannotTell };

Holding HoldsDevice(const fs::path& processDir, const WantedDevice& device) {
  std::error_code error;
  fs::directory_iterator it(processDir / "fd", error);
  if (error) return Holding::kCannotTell;
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    if (LeadsTo(it->path(), device)) return Holding::kYes;
  }
  return error ? Holding::kCannotTell : Holding::kNo;
}

}  // namespace

PortHolders FindPortHolders(std::string_view devicePath, std::string_view procRoot) {
  PortHolders found;
  std::error_code error;
  const fs::path resolved = fs::canonical(fs::path(devicePath), error);
  const std::optional<FileIdentity> identity = error ? std::nullopt : IdentityOf(resolved.string());
  if (!identity) return found;
  const WantedDevice device{resolved, *identity};

  for (fs::directory_iterator it(fs::path(procRoot), error), end; !error && it != end; it.increment(error)) {
    const std::optional<pid_t> pid = PidOf(it->path());
    if (!pid) continue;
    const Holding holding = HoldsDevice(it->path(), device);
    if (holding == Holding::kNo) continue;
    // A process that ended meanwhile has no name left, and holds nothing.
    std::optional<std::string> name = CommandNameOf(it->path());
    if (!name) continue;
    (holding == Holding::kYes ? found.holders : found.hidden).push_back({*pid, std::move(*name)});
  }
  const auto byPid = [](const ProcessName& a, const ProcessName& b) { return a.pid < b.pid; };
  std::sort(found.holders.begin(), found.holders.end(), byPid);
  std::sort(found.hidden.begin(), found.hidden.end(), byPid);
  return found;
}
