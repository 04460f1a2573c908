/*
 * Writes a replacement for a file under a temporary name and renames it over the target once its
 * bytes are on disk. The order is Open, any number of Write calls, Complete, then Place; Commit
 * does the last two together. An open descriptor means writing is possible, while a closed one
 * with a temporary name still set means the file is complete and waits for Place. System call
 * failures after Open go through Fail, which abandons the temporary file. The static functions
 * recognise temporary files by name and clear away those left by dead runs.
 */
#include "core/data/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "btrieve/leftovers.h"

namespace qst::core {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFlushSize = 1 << 20;
constexpr std::size_t kDirectSize = 1 << 16;

}  // namespace

// The message is built before Abandon, while errno still holds the cause.
bool ReplacingFile::Fail(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  Abandon();
  return false;
}

bool ReplacingFile::Open(const fs::path& target, std::string& error) {
  // Shared by all objects in the process, so two files open for the same target get different
  // names.
  static std::atomic<unsigned> counter{0};
  Abandon();
  std::error_code ec;
  target_ = target;
  if (fs::is_symlink(target_, ec)) {
    const fs::path resolved = fs::weakly_canonical(target_, ec);
    if (!ec) target_ = resolved;
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "cannot create the file: it exists and is not a regular file";
    return false;
  }
  // The temporary file has to be in the target's own folder, because a rename cannot cross file
  // systems.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = folder / ("." + target_.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(counter++) + ".tmp");
    // O_EXCL refuses a name that already exists, so another writer's file is not overwritten. In
    // that case the loop tries the next counter value; other errors end it at once.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = std::string("cannot create the file: ") + std::strerror(errno);
    // The name is forgotten because this object did not create the file, and a later Abandon would
    // otherwise delete somebody else's.
    temp_.clear();
    return false;
  }
  buffer_.clear();
  written_ = 0;
  return true;
}

bool ReplacingFile::Flush(std::string& error) {
  if (!WriteAll(buffer_, error)) return false;
  // The count moves from the buffer to written_, so size() is the same before and after.
  written_ += buffer_.size();
  buffer_.clear();
  return true;
}

void ReplacingFile::StartWriteback(std::uint64_t from) {
#ifdef __linux__
  // Sends what was written to the disk now, so that the flush at Commit
  // has little left to wait for. Only a hint: a failure changes nothing.
  if (written_ > from) {
    ::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(written_ - from), SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)from;
#endif
}

bool ReplacingFile::Write(std::string_view bytes, std::string& error) {
  if (fd_ < 0) {
    error = "cannot write the file: it is not open";
    return false;
  }
  // Large pieces go out at once rather than through the buffer.
  const std::uint64_t from = written_;
  if (bytes.size() >= kDirectSize) {
    // The buffer goes first to keep the bytes in order. With 10,000 bytes buffered and a piece of
    // 70,000, both are written and written_ grows by 80,000. A piece below 65,536 bytes is only
    // appended until the buffer reaches 1,048,576.
    if (!Flush(error) || !WriteAll(bytes, error)) return false;
    written_ += bytes.size();
  } else {
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushSize && !Flush(error)) return false;
  }
  StartWriteback(from);
  return true;
}

bool ReplacingFile::WriteAll(std::string_view bytes, std::string& error) {
  // A single write may accept only part of the bytes, so the loop drops what was taken and goes on
  // with the rest. An interrupted call is repeated.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(error, "cannot write the file");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncFolder(const fs::path& folder) {
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

bool ReplacingFile::Complete(std::string& error) {
  if (fd_ < 0) {
    error = "cannot write the file: it is not open";
    return false;
  }
  if (!Flush(error)) return false;
  struct stat old {};
  // The mask removes the file type bits: 0100644 gives 0644. A new target has no old mode, so the
  // temporary file keeps the one it was created with. This comes before fsync so that the mode is
  // flushed along with the data.
  if (::stat(target_.c_str(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0) {
    return Fail(error, "cannot keep the file's permissions");
  }
  // The data must be on disk before Place renames the file; otherwise a crash could leave the
  // target's name on incomplete contents.
  if (::fsync(fd_) != 0) return Fail(error, "cannot write the file");
  const int closed = ::close(fd_);
  // Cleared before the result is checked, so that Abandon does not close the same descriptor
  // twice.
  fd_ = -1;
  if (closed != 0) return Fail(error, "cannot write the file");
  return true;
}

bool ReplacingFile::Place(std::string& error, bool syncFolder) {
  if (fd_ >= 0 || temp_.empty()) {
    error = "cannot replace the file: it is not complete";
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(error, "cannot replace the file");
  // The temporary name no longer exists after the rename, and clearing it keeps the destructor
  // from trying to delete it.
  temp_.clear();
  if (syncFolder) SyncFolder(target_.parent_path());
  return true;
}

bool ReplacingFile::Commit(std::string& error) { return Complete(error) && Place(error, true); }

void ReplacingFile::Abandon() {
  // Closing and unlinking can change errno, so the caller's value is put back at the end. Calling
  // this again does nothing more, as the descriptor and name are already cleared.
  const int saved = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  buffer_.clear();
  written_ = 0;
  errno = saved;
}

std::optional<long> ReplacingFile::MakerOfTemporary(std::string_view fileName, std::string_view targetName) {
  constexpr std::string_view kEnd = ".tmp";
  // "." + target + "." + pid + "." + n + ".tmp", with at least one digit each.
  if (targetName.empty() || fileName.size() < 1 + targetName.size() + 4 + kEnd.size()) return std::nullopt;
  // The length check above makes these substrings valid. For target "a.dat" the shortest match is
  // ".a.dat.1.1.tmp", 14 characters.
  if (fileName[0] != '.' || fileName.substr(1, targetName.size()) != targetName || !fileName.ends_with(kEnd)) {
    return std::nullopt;
  }
  std::string_view numbers = fileName.substr(1 + targetName.size());
  numbers.remove_suffix(kEnd.size());
  if (numbers.empty() || numbers[0] != '.') return std::nullopt;
  numbers.remove_prefix(1);
  // From ".a.dat.123.4.tmp" what remains here is "123.4", split into process 123 and counter 4. A
  // further dot would land in the counter and fail the digit test.
  const std::size_t dot = numbers.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view counter = numbers.substr(dot + 1);
  if (counter.empty() ||
      !std::all_of(counter.begin(), counter.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  return btrieve::ReadPid(numbers.substr(0, dot));
}

void ReplacingFile::RemoveDeadTemporaries(const fs::path& folder, const std::vector<std::string>& targetNames) {
  btrieve::RemoveLeftovers(folder, [&targetNames](std::string_view name) -> std::optional<long> {
    for (const std::string& target : targetNames) {
      if (auto pid = MakerOfTemporary(name, target)) return pid;
    }
    return std::nullopt;
  });
}

}  // namespace qst::core
