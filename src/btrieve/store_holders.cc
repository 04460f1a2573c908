#include "btrieve/store_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

// SQLite's lock bytes in a database file (rollback-journal mode): the
// pending byte at 1 GiB, the reserved byte after it, then the 510 bytes of
// the shared range.
constexpr long long kPendingByte = 0x40000000LL;
constexpr long long kReservedByte = kPendingByte + 1;
constexpr long long kSharedFirst = kPendingByte + 2;
constexpr long long kSharedLast = kSharedFirst + 510 - 1;

// How often, and how far apart, a reader is looked for before it counts as
// keeping a read going.
constexpr int kLooks = 8;
constexpr auto kBetweenLooks = std::chrono::milliseconds(30);

}  // namespace

std::vector<LockHolder> StoreLockHolders(const fs::path& store) {
  std::vector<LockHolder> holders;
  struct stat st {};
  if (::stat(store.c_str(), &st) != 0) return holders;
  std::ifstream table("/proc/locks");
  const long self = static_cast<long>(::getpid());
  std::string line;
  // "1: POSIX  ADVISORY  READ 1234 fe:00:10952919 1073741826 1073742335";
  // a lock another is waiting for starts "1: -> POSIX ...".
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string ordinal, kind, advisory, mode, device, start, end;
    long pid = 0;
    in >> ordinal >> kind;
    if (kind == "->") continue;
    if (!(in >> advisory >> mode >> pid >> device >> start >> end) || kind != "POSIX") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode != st.st_ino || major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || pid == self) continue;
    const long long from = std::atoll(start.c_str());
    const long long to = end == "EOF" ? INT64_MAX : std::atoll(end.c_str());
    LockHolder* holder = nullptr;
    for (auto& h : holders) {
      if (h.pid == pid) holder = &h;
    }
    if (holder == nullptr) holder = &holders.emplace_back(LockHolder{pid, false, false});
    if (mode == "READ" && from <= kSharedLast && to >= kSharedFirst) holder->reading = true;
    if (mode == "WRITE" && from <= kSharedLast && to >= kPendingByte) holder->writing = true;
    if (mode == "WRITE" && from <= kReservedByte && to >= kReservedByte) holder->writing = true;
  }
  return holders;
}

std::string ProcessName(long pid) {
  std::string name;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, name);
  return (name.empty() ? std::string("a program") : name) + " (process " + std::to_string(pid) + ")";
}

std::optional<LockHolder> LastingReader(const fs::path& store) {
  std::vector<LockHolder> seen;
  for (int look = 0; look < kLooks; ++look) {
    if (look > 0) std::this_thread::sleep_for(kBetweenLooks);
    std::vector<LockHolder> now;
    for (const LockHolder& h : StoreLockHolders(store)) {
      // A writer holds a shared lock too; it is waited for, not refused.
      if (!h.reading || h.writing) continue;
      // Kept only when it was reading at every look before too.
      bool before = look == 0;
      for (const LockHolder& s : seen) before = before || s.pid == h.pid;
      if (before) now.push_back(h);
    }
    if (now.empty()) return std::nullopt;
    seen = std::move(now);
  }
  return seen.front();
}

std::string HeldOpenMessage(const fs::path& store, const LockHolder& holder) {
  return store.filename().string() + " is held open by another program, " + ProcessName(holder.pid) +
         ", which keeps reading it: nothing can be saved to the file until that program closes it";
}

}  // namespace qst::btrieve
