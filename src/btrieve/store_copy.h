// Copies of whole .DB stores, for keeping a file as it was before a large
// change and for putting it back.
#pragma once

#include <filesystem>
#include <string>

#include "btrieve/status.h"

namespace qst::btrieve {

// Writes a copy of the store `source` to `target` (which must not exist)
// through SQLite's online backup, so that the copy is consistent even while
// another program has the store open and writes to it. The copy is the
// source's file as it stood at one moment, byte for byte (the backup sets
// the header's counters for a new file; the copy gets the source's back),
// and it is on the disk when this returns. On failure nothing is left at
// `target`, and `message` names the file and the cause, the operating
// system's words included.
Status CopyStore(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::string& message);

// Whether `store` can be replaced now: this process may write the file and
// its folder, no process has it open (where the system lets us see that) and
// no program holds a lock on it. Gives 0; status 46 when the file or its
// folder may not be written, or 85 naming the holder, with a message naming
// the file and the cause.
Status CheckStoreFree(const std::filesystem::path& store, std::string& message);

// Puts the copy `copy` (a record-manager store) in place of `store`: the new
// bytes are written beside it and moved over it in one step, while this
// process holds the store's exclusive lock, so readers see the old file or
// the new one and never a mixture. Refused as CheckStoreFree refuses.
Status ReplaceStore(const std::filesystem::path& copy, const std::filesystem::path& store,
                    std::string& message);

// Whether the stores `a` and `b` hold the same tables with the same rows,
// whatever their pages look like. Gives 0 with the answer in `same`, or the
// status of a store that could not be read, with `message`.
Status CompareStores(const std::filesystem::path& a, const std::filesystem::path& b, bool& same,
                     std::string& message);

}  // namespace qst::btrieve
