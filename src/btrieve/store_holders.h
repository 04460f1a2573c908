// Which other processes hold a store's SQLite locks, as the system's lock
// table (/proc/locks) shows them. The host's record manager keeps a read
// going on a file for as long as it has the file open; while it does, no
// writer can commit, so a job asks first rather than waiting with its own
// lock held (which would stop the host's own updates meanwhile).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace qst::btrieve {

struct LockHolder {
  long pid = 0;
  bool reading = false;  // holds a shared lock: a read is going on
  bool writing = false;  // holds the reserved, pending or exclusive lock
};

// The processes other than this one holding locks on `store`, from the
// system's lock table; empty where there is none or the system shows none.
std::vector<LockHolder> StoreLockHolders(const std::filesystem::path& store);

// "name (process N)" for a process, or "a program (process N)" where its
// name cannot be read.
std::string ProcessName(long pid);

// The process that keeps a read of `store` going, asked through `probe`
// (a connection of OpenLockProbe's, never a descriptor of ours): a read kept
// the probe from the file's exclusive lock at every look over a short while
// (a few tenths of a second), rather than for the moment one read takes,
// and the system's lock table names another process reading. Nullopt when
// there is none.
std::optional<LockHolder> LastingReader(sqlite3* probe, const std::filesystem::path& store);
// A connection to `store` that only asks for locks, never waiting; null when
// the file cannot be opened for writing. Closed with sqlite3_close.
sqlite3* OpenLockProbe(const std::filesystem::path& store);

// The words for a store that cannot be written while `holder` reads it:
// the file, the program, and that nothing can be saved to it until that
// program closes it.
std::string HeldOpenMessage(const std::filesystem::path& store, const LockHolder& holder);

}  // namespace qst::btrieve
