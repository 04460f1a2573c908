// One read-modify-write of stored rows as a record-manager transaction:
// begin transaction when the object is made, end transaction when the write
// is done, abort transaction when it goes away without that. Inside a
// transaction the record manager takes a file's write lock at the first
// operation on it, the re-read of the row included, so that no other
// writer's change (the game host's, a second copy of this program's) can
// fall between the read and the write.
//
// The lock is held until End or Abort: nothing that waits for the operator
// (a message, a question) may run in between.
#pragma once

#include "btrieve/record_manager.h"
#include "btrieve/status.h"

namespace qst::core {

class WriteTransaction {
 public:
  // Begins a transaction; inside one that is going on already (a bulk run
  // saving an editor's record), the rows go with that one instead.
  explicit WriteTransaction(btrieve::RecordManager& manager);
  // Aborts a transaction still open: nothing written since begin is kept.
  ~WriteTransaction() { Abort(); }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // Whether the rows can be read and written now; when not, `beginStatus()`
  // says why (the record manager's `lastMessage()` the cause).
  bool begun() const { return begin_ == btrieve::status::kSuccess; }
  btrieve::Status beginStatus() const { return begin_; }

  // Ends the transaction: the rows written since begin are kept, or, when
  // the status is not 0, none of them is (the record manager's
  // `lastMessage()` names the file and the cause).
  btrieve::Status End();
  // Undoes what was written since begin and lets the files go.
  void Abort();

 private:
  btrieve::Status Control(std::uint16_t operation);

  btrieve::RecordManager& manager_;
  btrieve::Status begin_ = btrieve::status::kSuccess;
  bool open_ = false;  // this object began the transaction and has not closed it
};

}  // namespace qst::core
