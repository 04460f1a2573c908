// quillstone-cli copy-user WORLD FROM TO [--first-name NAME]: copies the
// character of BBS account FROM to account TO, as the User editor's Copy
// does with a user it shows unchanged.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/data/game_files.h"
#include "core/editors/user_copy.h"

namespace qst::cli {
namespace {

constexpr const char* kUsage =
    "  copy-user WORLD FROM TO [--first-name NAME] [--call-letters CC]\n"
    "                                 copy the character of BBS account FROM to account TO (a new\n"
    "                                 account needs the character's new first name)\n";

// The stored BBS name of the account `key` finds, if it finds one.
std::optional<std::string> StoredName(core::GameFileSet& files, const std::string& key) {
  core::GameFile& f = files.file(core::GameFileId::User);
  if (f.CallWithKey(btrieve::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size()) !=
      btrieve::status::kSuccess) {
    return std::nullopt;
  }
  return std::string(f.data.begin(), f.data.begin() + static_cast<std::ptrdiff_t>(std::min(key.size(), f.data.size())));
}

int CopyUserRun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--first-name"}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "copy-user", error, kUsage);
  if (parsed->positional.size() != 3) {
    return RefuseWithUsage(err, "copy-user", "give the world folder, FROM and TO", kUsage);
  }
  const std::string& from = parsed->positional[1];
  const std::string& to = parsed->positional[2];
  const auto fromKey = core::UserKeyFor(from);
  const auto toKey = core::UserKeyFor(to);
  if (!fromKey || !toKey) {
    return Refuse(err, "copy-user", std::string(fromKey ? "TO '" + to : "FROM '" + from) +
                                        "': a BBS name has at most 30 characters");
  }
  const std::string same = "TO '" + to + "': the same account as FROM '" + from + "'";
  if (*fromKey == *toKey) return Refuse(err, "copy-user", same);
  CliWorld world;
  if (!world.Open("copy-user", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  // Two names the file's key reads as one (a key without regard to case)
  // find the same account.
  const auto fromStored = StoredName(world.files, *fromKey);
  if (fromStored && fromStored == StoredName(world.files, *toKey)) return Refuse(err, "copy-user", same);
  StreamPrompter prompter("copy-user", err);
  // The first name of a new account; without it nothing is written.
  prompter.queueInput(parsed->value("--first-name"));
  switch (core::CopyUser(world.files, prompter, *fromKey, *toKey)) {
    case core::UserCopyResult::Updated:
      out << "copied " << from << " to the existing account " << to << "\n";
      return kExitDone;
    case core::UserCopyResult::Inserted:
      out << "copied " << from << " to the new account " << to << "\n";
      return kExitDone;
    case core::UserCopyResult::NotWritten:
      err << "quillstone-cli: copy-user: " << to << " is a new account: give its first name with --first-name\n";
      return kExitError;
    case core::UserCopyResult::Failed:
      break;
  }
  return kExitError;
}

}  // namespace

CommandEntry CopyUserCommand() {
  return {"copy-user", kUsage, CopyUserRun};
}

}  // namespace qst::cli
