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
        << "\nusage: quillstone-cli restore WORLD BACKUP-FOLDER [--call-letters CC]\n";
    return kExitError;
  }
  const fs::path world = parsed->positional[0];
  std::error_code ec;
  if (!fs::is_directory(world, ec)) {
    err << "quillstone-cli: restore: " << world.string() << ": no such folder\n";
    return kExitError;
  }
  // A folder's name alone is looked for among the world's backups.
  const fs::path backup = BackupFolderArg(world, parsed->positional[1]);
  const core::RestoreResult result = core::RestoreBackup(world, backup, parsed->value("--call-letters"));
  if (result.status != 0) {
    // The lines after the first (one per file when the earlier files were
    // put back) indented beneath it.
    std::string message = result.message;
    for (std::size_t at = 0; (at = message.find('\n', at)) != std::string::npos; at += 3) message.insert(at + 1, "  ");
    err << "quillstone-cli: restore: " << message << "\n";
    return kExitError;
  }
  for (const auto& name : result.restored) out << "restored " << name << "\n";
  out << "from " << backup.string() << "\n";
  if (!result.kept.empty()) out << "backup: " << result.kept.string() << "\n";
  return kExitDone;
}

}  // namespace

CommandEntry RestoreCommand() {
  return {"restore",
          "  restore WORLD BACKUP-FOLDER [--call-letters CC]\n"
          "                                 put back the game files a bulk tool kept before it changed\n"
          "                                 them (a folder under WORLD/backups, or its name there); the\n"
          "                                 files replaced are kept in WORLD/backups first\n",
          Restore};
}

}  // namespace qst::cli
