// Copying a player character to another BBS account: the character as
// stored under its own account goes to the account named, which is updated
// when it exists and added when it does not. One write, of a whole row,
// is all a copy does to its target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qst::core {

class GameFileSet;
class Prompter;

// The key of a BBS name as typed (UTF-8): without leading spaces, in code
// page 437, followed by NULs up to 30 bytes. Empty when the name is longer
// than 30 characters.
std::optional<std::string> UserKeyFor(std::string_view bbsName);

enum class UserCopyResult { Updated, Inserted, NotWritten, Failed };

// Copies the user stored under `sourceKey` to the account `targetKey` (both
// 30-byte keys).
// - An existing account keeps its BBS name, its first name, the fields the
//   game does not interpret and the bytes behind the mapped row; every other
//   field comes from the copied user. Written with one BUPDATE.
// - A new account gets every byte of the copied user's row, with the target
//   BBS name and a first name asked for ("Enter New First Name (must be
//   different)"), its spaces removed; no answer (or only spaces) writes
//   nothing. Written with one BINSERT.
// The reads and the write run in one record-manager transaction, so no
// other writer's change falls between them; a new account's row is read
// again from the copied user once the first name is given. Each failure
// (a failed end of the transaction included) is shown with its status text
// and writes nothing.
UserCopyResult CopyUser(GameFileSet& files, Prompter& prompter, const std::string& sourceKey,
                        const std::string& targetKey);

}  // namespace qst::core
