// A record of work going on, kept beside the files it concerns: written
// whole and put on the disk under a name that carries this process's
// number, and held locked by this process until it is removed. A record
// whose lock can be taken belongs to work that was cut off (the process
// died), which the next open of the files finishes from it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qst::btrieve {

class HeldRecord {
 public:
  HeldRecord() = default;
  ~HeldRecord();
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;

  // Writes `bytes` as a record named `prefix` + "PID-N" in `folder` (made
  // when missing): under a hidden name first, synced, then renamed, so that
  // a record is there only once it is whole. 0, or the system's error
  // number, with `what` the step that failed; nothing is left behind then.
  int Write(const std::filesystem::path& folder, const std::string& prefix, const std::string& bytes,
            std::string& what);
  // The work is done: the record goes. Its folder stays, even when empty:
  // another process may be making its own record or copy in it right now.
  void Remove();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// What became of the work of a record that was cut off.
enum class CutOffWork { Finished, Kept, Damaged };

// Hands each record named `prefix`... in `folder` whose work is gone to
// `finish`, with its bytes: a record finished goes, one kept stays for the
// next time, a damaged one is set aside as NAME.damaged. A record whose
// writer died before it was whole (it never took its name) is removed.
void FinishCutOffWork(const std::filesystem::path& folder, const std::string& prefix,
                      const std::function<CutOffWork(const std::filesystem::path& record, const std::string& bytes)>&
                          finish);

}  // namespace qst::btrieve
