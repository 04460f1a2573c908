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
// the header's counters for a new file; the copy gets the source's back).
// On failure nothing is left at `target`.
Status CopyStore(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::string& message);

// Whether `store` can be replaced now: no process has it open (where the
// system lets us see that) and no program holds a lock on it. Gives 0, or
// status 85 with a message naming the file and the holder.
Status CheckStoreFree(const std::filesystem::path& store, std::string& message);

// Puts the copy `copy` (a record-manager store) in place of `store`: the new
// bytes are written beside it and moved over it in one step, while this
// process holds the store's exclusive lock, so readers see the old file or
// the new one and never a mixture. Refused with status 85 while another
// program has the store open or locked.
Status ReplaceStore(const std::filesystem::path& copy, const std::filesystem::path& store,
                    std::string& message);

}  // namespace qst::btrieve
