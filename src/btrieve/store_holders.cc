#include "btrieve/store_holders.h"

#include <sqlite3.h>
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

namespace {

// Whether, right now, another program's read keeps this process from the
// file's exclusive lock, no writer being at work: a connection of our own
// (SQLite's descriptor, so that no lock of ours is dropped) takes the
// reserved lock and then asks for the exclusive one, without waiting, and
// lets go at once either way.
bool ReadKeepsUsOut(sqlite3* probe) {
  if (sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
  const int rc = sqlite3_exec(probe, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
  return (rc & 0xff) == SQLITE_BUSY;
}

}  // namespace

std::optional<LockHolder> LastingReader(sqlite3* probe, const fs::path& store) {
  // A read that lasts keeps us out at every look over a short while; the
  // moment one read of the game takes does not.
  bool kept = true;
  for (int look = 0; kept && look < kLooks; ++look) {
    if (look > 0) std::this_thread::sleep_for(kBetweenLooks);
    kept = ReadKeepsUsOut(probe);
  }
  if (!kept) return std::nullopt;
  // The system's lock table names the program (reading it is slow on some
  // systems, so only now). A reader it does not show, or one of this
  // process's own, is not refused.
  for (const LockHolder& h : StoreLockHolders(store)) {
    if (h.reading && !h.writing) return h;
  }
  return std::nullopt;
}

sqlite3* OpenLockProbe(const fs::path& store) {
  sqlite3* probe = nullptr;
  if (sqlite3_open_v2(store.c_str(), &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(probe);
    return nullptr;
  }
  sqlite3_busy_timeout(probe, 0);
  return probe;
}

std::string HeldOpenMessage(const fs::path& store, const LockHolder& holder) {
  return store.filename().string() + " is held open by another program, " + ProcessName(holder.pid) +
         ", which keeps reading it: nothing can be saved to the file until that program closes it";
}

}  // namespace qst::btrieve
