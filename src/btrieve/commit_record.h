// One commit across several stores. SQLite commits each store on its own,
// so a run over several files that were committed one after the other could
// be cut off (a crash, a kill) with some files new and the rest old. Before
// the first store commits, every row the run changed (as it was and as it
// becomes, store by store) is written to a commit record beside the world's
// backups and put on the disk; the record is removed once every store has
// committed. A record found later, whose writer is gone, belongs to a run cut
// off partway: opening the world finishes it, row by row, keeping any row
// another program has changed since.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/held_record.h"
#include "btrieve/status.h"

namespace qst::btrieve {

// The folder commit records of stores in `storeFolder` are kept in.
std::filesystem::path CommitRecordFolder(const std::filesystem::path& storeFolder);

// A commit record written for a run going on: held (locked) by this process
// until it is removed, so that nobody takes it for one cut off.
class CommitRecord {
 public:
  // Writes the record of the changes of `files` (each in a transaction) into
  // `folder` and puts it on the disk. On failure nothing is left behind and
  // `message` says why.
  Status Write(const std::filesystem::path& folder, const std::vector<DbFile*>& files, std::string& message);
  // Every store has committed: the record goes.
  void Remove() { held_.Remove(); }
  const std::filesystem::path& path() const { return held_.path(); }

 private:
  HeldRecord held_;
};

// What finishing one store of a cut-off run did.
struct FinishedStore {
  std::filesystem::path store;
  long written = 0;    // rows put as the run left them
  long already = 0;    // rows that were so already
  long kept = 0;       // rows another program changed since, left as they are
  Status status = status::kSuccess;
  std::string message;  // why the store could not be finished
};

// Puts the rows of `changes` into the store `file` as the run left them, in
// one transaction of the store: a row still as it was before the run is
// written, one as the run left it is passed over, and one changed otherwise
// since is kept as it is and counted.
FinishedStore FinishStore(DbFile& file, const std::vector<DbFile::Change>& changes);

// Finishes every run cut off partway whose commit record is in `folder` and
// whose writer is gone; a record cut short (its writer died writing it, when
// no store had committed yet) is removed. One line of words per run
// finished, for the operator. Status 0, or the first failure (the record is
// then kept for the next open, and a line says why).
Status FinishCutOffRuns(const std::filesystem::path& folder, std::vector<std::string>& report);

}  // namespace qst::btrieve
