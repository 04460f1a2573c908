// quillstone-cli restore-rows WORLD BACKUP FILE KEY... [--call-letters CC]:
// puts chosen rows of one game file back as a backup (or another world)
// holds them, through the same core run as the Changes window's "Restore
// selected": a copy of the file first, one transaction, all or nothing.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/data/cp437.h"
#include "core/diff/apply_changes.h"
#include "core/diff/world_diff.h"
#include "core/tools/backup.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "  restore-rows WORLD BACKUP FILE KEY... [--call-letters CC]\n"
    "                                 put the rows KEY of FILE back as BACKUP holds them (a backup\n"
    "                                 folder of WORLD, or its name there, or another world): a row\n"
    "                                 changed is written back, one BACKUP lacks is deleted, one only\n"
    "                                 BACKUP has is inserted; KEY as diff names the record (12,\n"
    "                                 2/40, 12 part 1, a name); a copy of the file goes to\n"
    "                                 WORLD/backups first\n";

// Whether `folder` lies in the world's backups folder.
bool InBackups(const fs::path& world, const fs::path& folder) {
  std::error_code ec;
  return fs::equivalent(folder.parent_path(), world / "backups", ec);
}

int RestoreRows(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "restore-rows", error, kUsage);
  if (parsed->positional.size() < 4) {
    return RefuseWithUsage(err, "restore-rows", "give the world, the backup, the file and at least one key", kUsage);
  }
  const fs::path worldFolder = parsed->positional[0];
  const fs::path backup = BackupFolderArg(worldFolder, parsed->positional[1]);
  const auto file = GameFileNamed(parsed->positional[2], error);
  if (!file) return Refuse(err, "restore-rows", error);
  std::error_code ec;
  if (fs::is_directory(backup, ec) && InBackups(worldFolder, backup) && !core::BackupIsComplete(backup, error)) {
    return Refuse(err, "restore-rows", backup.string() + ": " + error);
  }

  CliWorld world;
  if (!world.Open("restore-rows", worldFolder.string(), parsed->value("--call-letters"), err)) return kExitError;
  core::WorldDiff diff;
  if (core::DiffWorlds({worldFolder, backup, world.callLetters, {*file}}, diff, error) != 0) {
    return Refuse(err, "restore-rows", error);
  }
  if (diff.files.empty()) {
    return Refuse(err, "restore-rows", backup.string() + ": holds no " + parsed->positional[2] + " file");
  }
  // Each key names the records of that text among the rows that differ
  // (a key changed since the backup is two rows: one only in each side).
  std::vector<const core::RowChange*> chosen;
  for (std::size_t i = 3; i < parsed->positional.size(); ++i) {
    const std::string& key = parsed->positional[i];
    bool found = false;
    for (const core::RowChange& c : diff.files.front().rows) {
      if (core::Cp437ToUtf8(core::RecordText(c.record)) != key) continue;
      found = true;
      if (std::find(chosen.begin(), chosen.end(), &c) == chosen.end()) chosen.push_back(&c);
    }
    if (!found) {
      return Refuse(err, "restore-rows",
                    std::string(core::InfoOf(*file).entity) + " " + key +
                        ": the world and the backup hold it alike (or neither holds it); nothing was changed");
    }
  }

  StreamPrompter prompter("restore-rows", err);
  TerminalProgress progress;
  core::ToolHost host{prompter, progress, true, {}, {}};
  const core::ToolOutcome outcome = core::ApplyRowChanges(world.files, host, chosen);
  return ReportRun(outcome, "restore-rows", "rows restored", out, err);
}

}  // namespace

CommandEntry RestoreRowsCommand() { return {"restore-rows", kUsage, RestoreRows}; }

}  // namespace qst::cli
