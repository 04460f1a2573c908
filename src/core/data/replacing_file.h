// A file written whole or not at all: the bytes go to a temporary file
// beside the target, which is flushed to disk and renamed over the target
// only when Commit is called. Until then (and after any failure, or when the
// object goes away uncommitted) the target is as it was and the temporary
// file is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qst::core {

// Flushes a folder's entries (renames into it) to disk; failures are
// ignored, as the files themselves are whole either way.
void SyncFolder(const std::filesystem::path& folder);

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { Abandon(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Makes the temporary file beside `target`. A target that is a symbolic
  // link has the file it points at replaced, so the link stays a link; a
  // target that exists but is not a regular file is refused. On failure
  // `error` reads "cannot create the file: <cause>" and the like.
  bool Open(const std::filesystem::path& target, std::string& error);

  // Adds bytes; they are written out in large pieces.
  bool Write(std::string_view bytes, std::string& error);
  // Writes what is left, flushes it to disk and moves the file over the
  // target, which keeps its permissions; the folder is flushed too, so that
  // the rename lasts. Nothing more can be written.
  bool Commit(std::string& error);
  // Commit in two steps, for several files that replace their targets
  // together: Complete writes and flushes each, then Place moves each over
  // its target (flushing the folder unless the caller does that once with
  // SyncFolder). One flush then commits what all the files wrote.
  bool Complete(std::string& error);
  bool Place(std::string& error, bool syncFolder);
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  bool isOpen() const { return fd_ >= 0; }
  const std::filesystem::path& target() const { return target_; }
  // Bytes written since Open.
  std::uint64_t size() const { return written_ + buffer_.size(); }

  // The temporary file of a target named `targetName` is named
  // ".<target>.<pid>.<n>.tmp", after the process that made it (the Access
  // writer names its temporary file the same way). The maker's process
  // number when `fileName` is such a name, or nullopt.
  static std::optional<long> MakerOfTemporary(std::string_view fileName, std::string_view targetName);
  // Removes from `folder` the temporary files of these targets left by runs
  // that died; those of this process and of runs still going stay.
  static void RemoveDeadTemporaries(const std::filesystem::path& folder,
                                    const std::vector<std::string>& targetNames);

 private:
  bool Flush(std::string& error);
  bool WriteAll(std::string_view bytes, std::string& error);
  void StartWriteback(std::uint64_t from);
  bool Fail(std::string& error, const std::string& what);

  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

}  // namespace qst::core
