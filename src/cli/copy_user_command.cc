// quillstone-cli copy-user WORLD FROM TO [--first-name NAME]: copies the
// character of BBS account FROM to account TO, as the User editor's Copy
// does with a user it shows unchanged.
#include <ostream>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/editors/user_copy.h"

namespace qst::cli {
namespace {

int CopyUserRun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--first-name"}, {}, error);
  if (!parsed || parsed->positional.size() != 3) {
    err << "quillstone-cli: copy-user: " << (parsed ? "give the world folder, FROM and TO" : error)
        << "\nusage: quillstone-cli copy-user WORLD FROM TO [--first-name NAME] [--call-letters CC]\n";
    return kExitError;
  }
  const std::string& from = parsed->positional[1];
  const std::string& to = parsed->positional[2];
  const auto fromKey = core::UserKeyFor(from);
  const auto toKey = core::UserKeyFor(to);
  if (!fromKey || !toKey) {
    err << "quillstone-cli: copy-user: a BBS name has at most 30 characters\n";
    return kExitError;
  }
  CliWorld world;
  if (!world.Open("copy-user", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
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
  return {"copy-user",
          "  copy-user WORLD FROM TO [--first-name NAME]\n"
          "                                 copy the character of BBS account FROM to account TO (a new\n"
          "                                 account needs the character's new first name)\n",
          CopyUserRun};
}

}  // namespace qst::cli
