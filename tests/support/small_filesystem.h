// A small filesystem of its own for a test (a size-limited tmpfs mounted on
// a fresh folder), which the test can fill to leave a chosen number of bytes
// free. Mounting needs root; where it cannot be mounted, `why` says so and
// the test skips.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace qst::test {

class SmallFilesystem {
 public:
  explicit SmallFilesystem(std::uint64_t bytes) {
    if (::geteuid() != 0) {
      why_ = "mounting a small filesystem needs root";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = "cannot mount a tmpfs on " + dir_.path().string() + ": " + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFilesystem() {
    if (!mounted_) return;
    if (::umount2(dir_.path().c_str(), 0) != 0) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return dir_.path(); }

  // Bytes free for files now.
  std::uint64_t freeBytes() const {
    struct statvfs fs{};
    if (::statvfs(dir_.path().c_str(), &fs) != 0) return 0;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  }
  // Fills the filesystem with a file of its own so that `bytes` (rounded to
  // its blocks) stay free; a later call sets the fill anew. False when it
  // could not.
  bool leaveFree(std::uint64_t bytes) {
    unfill();
    const std::uint64_t free = freeBytes();
    if (free < bytes) return false;
    const int fd = ::open(fill().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const int rc = free == bytes ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(free - bytes));
    ::close(fd);
    return rc == 0;
  }
  // Removes the fill.
  void unfill() { ::unlink(fill().c_str()); }

 private:
  std::filesystem::path fill() const { return dir_.path() / ".fill"; }

  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace qst::test
