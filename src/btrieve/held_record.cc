/*
 * Marks work in progress with a locked file, and settles such files once their lock is free. Write
 * creates, locks, fills and syncs the file under a .part name before renaming it, and Remove
 * deletes it. FinishCutOffWork tries the lock on whole records without waiting and lets its
 * callback decide their fate.
 */
#include "btrieve/held_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPartSuffix = ".part";

// Syncing the folder itself puts a rename or removal in it on the disk; a folder that cannot be
// opened is passed over.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The process number in a record's name (PREFIX + "PID-N", maybe ".part").
std::optional<long> Maker(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  // With prefix "P-", the name "P-412-3" leaves "412-3" and gives 412; "P--3" has no digits before
  // the dash and gives nullopt.
  const std::string rest = name.substr(prefix.size());
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos) return std::nullopt;
  for (std::size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
  }
  return std::stol(rest.substr(0, dash));
}

// Signal 0 delivers nothing and just tests for the process; EPERM means it exists under another
// user.
bool Alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

bool ReadWhole(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const auto n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

}  // namespace

// Closing frees the lock but leaves the file, so a record not removed becomes one for
// FinishCutOffWork to settle.
HeldRecord::~HeldRecord() {
  if (fd_ >= 0) ::close(fd_);
}

int HeldRecord::Write(const fs::path& folder, const std::string& prefix, const std::string& bytes,
                      std::string& what) {
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string base = prefix + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  const fs::path part = folder / (base + kPartSuffix);
  const fs::path final = folder / base;
  // errno is passed in as an argument, so the close and remove here cannot overwrite it.
  auto fail = [&](const char* step, int err) {
    what = step;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::error_code ignored;
    fs::remove(part, ignored);
    return err;
  };
  fd_ = ::open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return fail("open", errno);
  // Held until the record goes: a record whose lock can be taken belongs to
  // work that is gone.
  if (::flock(fd_, LOCK_EX) != 0) return fail("lock", errno);
  for (std::size_t done = 0; done < bytes.size();) {
    const auto n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) return fail("write", errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd_) != 0) return fail("sync", errno);
  // The lock belongs to the open file, not its name, so the record is already locked when its
  // final name appears.
  if (::rename(part.c_str(), final.c_str()) != 0) return fail("rename", errno);
  SyncFolder(folder);
  path_ = final;
  return 0;
}

void HeldRecord::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // Deleted while still locked, so that finished work does not look cut off.
  fs::remove(path_, ec);
  SyncFolder(path_.parent_path());
  path_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void FinishCutOffWork(const fs::path& folder, const std::string& prefix,
                      const std::function<CutOffWork(const fs::path&, const std::string&)>& finish) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const auto maker = Maker(name, prefix);
    if (!maker || name.ends_with(".damaged")) continue;
    // Judged by process number, not by lock, because Write creates the file before locking it.
    if (name.ends_with(kPartSuffix)) {
      // Its writer died writing it, before any of its work was done.
      if (!Alive(*maker)) fs::remove(entry.path(), ec);
      continue;
    }
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string bytes;
    // A record whose lock is held belongs to work going on.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ReadWhole(fd, bytes)) {
      // The lock is held until the close below, keeping other processes from settling the same
      // record meanwhile.
      switch (finish(entry.path(), bytes)) {
        case CutOffWork::Finished:
          fs::remove(entry.path(), ec);
          SyncFolder(folder);
          break;
        case CutOffWork::Damaged:
          fs::rename(entry.path(), entry.path().string() + ".damaged", ec);
          break;
        case CutOffWork::Kept:
          break;
      }
    }
    ::close(fd);
  }
}

}  // namespace qst::btrieve
