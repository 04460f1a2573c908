// quillstone-cli restore WORLD BACKUP-FOLDER: puts back the game files that a
// bulk tool kept before it changed them.
#include <filesystem>
#include <ostream>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/tools/backup.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

int Restore(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error);
  if (!parsed || parsed->positional.size() != 2) {
    err << "quillstone-cli: restore: " << (parsed ? "give the world folder and the backup folder" : error)
        << "\nusage: quillstone-cli restore WORLD BACKUP-FOLDER\n";
    return kExitError;
  }
  const fs::path world = parsed->positional[0];
  fs::path backup = parsed->positional[1];
  std::error_code ec;
  if (!fs::is_directory(world, ec)) {
    err << "quillstone-cli: restore: " << world.string() << ": no such folder\n";
    return kExitError;
  }
  // A folder's name alone is looked for among the world's backups.
  if (!fs::is_directory(backup, ec) && fs::is_directory(world / "backups" / backup, ec)) {
    backup = world / "backups" / backup;
  }
  std::vector<std::string> restored;
  std::string message;
  if (core::RestoreBackup(world, backup, restored, message) != 0) {
    err << "quillstone-cli: restore: " << message << "\n";
    return kExitError;
  }
  for (const auto& name : restored) out << "restored " << name << "\n";
  out << "from " << backup.string() << "\n";
  return kExitDone;
}

}  // namespace

CommandEntry RestoreCommand() {
  return {"restore",
          "  restore WORLD BACKUP-FOLDER    put back the game files a bulk tool kept before it changed\n"
          "                                 them (a folder under WORLD/backups, or its name there)\n",
          Restore};
}

}  // namespace qst::cli
