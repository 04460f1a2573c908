/*
 * Removes files left behind by processes that have ended. For each name in a folder,
 * RemoveLeftovers asks `makerOf` which process made it, and deletes the file only if ProcessAlive
 * finds that process gone.
 */
#include "btrieve/leftovers.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace qst::btrieve {
namespace fs = std::filesystem;

bool ProcessAlive(long pid) {
  // To kill, zero and negative numbers mean process groups, not one process.
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks that the process exists.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  // EPERM: the process exists but belongs to someone else.
  return errno == EPERM;
}

std::optional<long> ReadPid(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  long pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The number must span the whole text: "12x", "0" and an overflowing value are refused.
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

std::vector<fs::path> RemoveLeftovers(const fs::path& folder, const LeftoverMaker& makerOf) {
  std::vector<fs::path> removed;
  std::error_code ec;
  const long self = static_cast<long>(::getpid());
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return removed;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    const auto pid = makerOf(name);
    if (!pid || *pid == self || ProcessAlive(*pid)) continue;
    std::error_code rm;
    if (!entry.is_directory(rm) && fs::remove(entry.path(), rm)) removed.push_back(entry.path());
  }
  return removed;
}

}  // namespace qst::btrieve
